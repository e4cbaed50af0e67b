// Table, stream and import/export requests served to a raw client: the
// rights each needs, table names and files that would leave the database,
// and what the requests change, checked through a local session.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/field_definition.h"
#include "tests/engine/server/dataserver/request_fixture.h"

namespace vorlex::testing {
namespace {

// Builds one column's definition as the raw bytes a request carries: the engine's own writer fills
// a fixed-size image, which then becomes the item. TextFileItems puts it after a column count of
// 1, so a second column would need both the count and another such item.
std::string FieldItem(const std::string& Name) {
  TFieldDefinition Field;
  Field.Name = Name;
  Field.DataType = VORLEX_TYPE_INT32;
  Field.PhysicalSize = 4;
  // The braces zero the image, so a byte the writer leaves alone is zero instead of indeterminate.
  TFieldDefinitionImage Image{};
  WriteFieldDefinition(Field, Image.data());
  // The length is passed explicitly because the image may hold zero bytes, at which a plain C
  // string would end.
  return std::string(reinterpret_cast<const char*>(Image.data()), Image.size());
}

class TableRequestTest : public RequestTest {
 protected:
  // A skip or fatal failure in the base set-up returns here like a normal call, so it is tested
  // before any SQL runs. The rows 1, 2 and 3 are the baseline that later tests compare with to
  // show a refused request changed nothing.
  void SetUp() override {
    RequestTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Sql("CREATE TABLE t (ID INTEGER)");
    // Gives the DELETE INDEX case a real index to name. It is not unique, so the import test can
    // add every ID a second time.
    Sql("CREATE INDEX ByID ON t (ID)");
    Sql("INSERT INTO t (ID) VALUES (1)");
    Sql("INSERT INTO t (ID) VALUES (2)");
    Sql("INSERT INTO t (ID) VALUES (3)");
    Database = OpenDatabase();
  }
  // The items of an import or export of FileName (one column, ID).
  std::vector<std::string> TextFileItems(const std::string& Cursor, const std::string& FileName) {
    return AtPosition(Cursor, {FileName, Item<std::uint8_t>(','), Item<std::uint16_t>(1),
                               FieldItem("ID"), "yyyy-mm-dd", "hh:mm:ss", Item<std::uint8_t>('.'),
                               Item<std::uint8_t>(0), Item<std::uint8_t>(0)});
  }

  std::string Database;
};

TEST_F(TableRequestTest, EachRequestNeedsItsRight) {
  const std::string EmptyStream = Item<std::int32_t>(0);
  // Each case: the right taken away, the request, and its items after the
  // cursor (an open one, or a closed one for requests that name a table).
  const struct {
    const char* What;
    // A bit number, not a mask: the loop shifts 1 by it to find the bit to clear.
    TServerRight Missing;
    std::uint16_t Code;
    bool Open;
    std::vector<std::string> More;
  } Cases[] = {
      {"EMPTY", srDelete, 510, true, {}},
      {"DELETE", srDrop, 520, false, {"t"}},
      {"RENAME", srRename, 530, false, {"t", "u"}},
      {"IMPORT", srInsert, 560, true, {}},
      {"cached changes without update", srUpdate, 580, true, {}},
      {"cached changes without delete", srDelete, 580, true, {}},
      {"DELETE INDEX", srDrop, 620, true, {"ByID"}},
  };
  for (const auto& Case : Cases) {
    SetRights(AllRights & ~(std::uint32_t{1} << Case.Missing));
    // A database takes its rights when it opens.
    const std::string Fresh = OpenDatabase();
    // The right taken away is never the read right, so opening the cursor still works and a
    // refusal belongs to the request under test.
    const std::string Cursor = Case.Open ? OpenCursor(Fresh, "t") : NewCursor(Fresh);
    std::vector<std::string> Sent;
    // Import and cached-change items contain the cursor, which exists only inside the loop, so
    // they are built here and their More lists stay empty.
    if (Case.Code == 560) {
      Sent = TextFileItems(Cursor, "in.txt");
    } else if (Case.Code == 580) {
      Sent = AtPosition(Cursor, {EmptyStream, "", Item<std::uint8_t>(2), Item<std::uint8_t>(0),
                                 Item<std::uint8_t>(0)});
    } else if (Case.Code == 620) {
      Sent = AtPosition(Cursor, Case.More);
    } else {
      Sent = {Cursor};
      Sent.insert(Sent.end(), Case.More.begin(), Case.More.end());
    }
    // The import names in.txt, which this test does not create, so the answer expected here is
    // about the right and not about the file.
    EXPECT_EQ(Request(Case.Code, Sent), VORLEX_REMOTENOTAUTH) << Case.What;
  }
  EXPECT_EQ(Integers("SELECT ID FROM t ORDER BY ID"), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(DataPath + "u.dat"));

  // Export needs no right beyond the read that opened its cursor.
  SetRights(RightsOf({srRead}));
  const std::string ReadOnly = OpenCursor(OpenDatabase(), "t");
  EXPECT_EQ(Request(570, TextFileItems(ReadOnly, "out.txt")), 0);
  EXPECT_TRUE(std::filesystem::exists(DataPath + "out.txt"));
}

// One name climbs out of the directory and the other goes down into a subdirectory; both must be
// refused. Request 530 appears twice because its old and its new name each need the check.
TEST_F(TableRequestTest, TableNamesThatLeaveTheDatabaseAreRefused) {
  for (const char* Name : {"../x", "a/b"}) {
    const std::string Cursor = NewCursor(Database);
    const struct {
      std::uint16_t Code;
      std::vector<std::string> Sent;
    } Cases[] = {
        {470, {Cursor, Name}},      {480, {Cursor, Name}}, {490, {Cursor, Name}},
        {500, {Cursor, Name}},      {520, {Cursor, Name}}, {530, {Cursor, Name, "u"}},
        {530, {Cursor, "t", Name}}, {540, {Cursor, Name}},
    };
    for (const auto& Case : Cases)
      EXPECT_EQ(Request(Case.Code, Case.Sent), VORLEX_OSEACCES) << Case.Code << " " << Name;
    const std::string Open = OpenCursor(Database, "t");
    // This request works on an open cursor of t, so the bad target name is the only thing left to
    // refuse.
    EXPECT_EQ(Request(550, {Open, "Data", Name, Item<std::uint8_t>(1), Item<std::uint8_t>(0)}),
              VORLEX_OSEACCES)
        << Name;
  }
  EXPECT_EQ(Integers("SELECT ID FROM t ORDER BY ID"), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(PathOf("x.dat")));
}

TEST_F(TableRequestTest, ImportAndExportFilesStayInTheDatabase) {
  const std::string Cursor = OpenCursor(Database, "t");
  const std::string Outside = PathOf("outside.txt");
  // Three ways out: a relative climb, a full path and a subdirectory. The first two lead to the
  // same file, whose absence is checked after the loop.
  for (const std::string& File : {std::string("../outside.txt"), Outside, std::string("a/x.txt")}) {
    EXPECT_EQ(Request(570, TextFileItems(Cursor, File)), VORLEX_OSEACCES) << File;
    EXPECT_EQ(Request(560, TextFileItems(Cursor, File)), VORLEX_OSEACCES) << File;
  }
  EXPECT_FALSE(std::filesystem::exists(Outside));

  // Inside, an export read back by an import doubles the rows.
  ASSERT_EQ(Request(570, TextFileItems(Cursor, "rows.txt")), 0);
  // Reads the file the export just wrote, so the order matters: three rows go out and come back
  // in, giving six.
  ASSERT_EQ(Request(560, TextFileItems(Cursor, "rows.txt")), 0);
  EXPECT_EQ(Integers("SELECT ID FROM t ORDER BY ID"),
            (std::vector<std::int32_t>{1, 1, 2, 2, 3, 3}));
}

TEST_F(TableRequestTest, RenameEmptyAndDeleteChangeWhatTheEngineSees) {
  const std::string Cursor = NewCursor(Database);
  ASSERT_EQ(Request(530, {Cursor, "t", "u"}), 0);
  EXPECT_EQ(Integers("SELECT ID FROM u ORDER BY ID"), (std::vector<std::int32_t>{1, 2, 3}));
  const std::string Open = OpenCursor(Database, "u", true);
  ASSERT_EQ(Request(510, {Open}), 0);
  // Closes u so that this client no longer has it open when request 520 deletes it through the
  // other, never opened cursor.
  ASSERT_EQ(Request(160, {Open}), 0);
  EXPECT_TRUE(Integers("SELECT ID FROM u").empty());
  ASSERT_EQ(Request(520, {Cursor, "u"}), 0);
  EXPECT_FALSE(std::filesystem::exists(DataPath + "u.dat"));
}

}  // namespace
}  // namespace vorlex::testing
