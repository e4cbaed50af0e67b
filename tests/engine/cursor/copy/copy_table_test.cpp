// Copy: the records a cursor shows written into a new table that keeps
// their IDs, hashes and BLOBs, with the source's indexes or only the
// automatic primary index; an existing table of the target name is
// replaced only by a whole copy; a server session needs its rights; a
// target folder of the wrong kind, or a target database that may not be
// written, is refused naming the folder or the source table.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/cursor/copy/copy_fixture.h"

namespace vorlex::testing {
namespace {

class CopyTableTest : public CopyTest {
 protected:
  // An open cursor on Items in ByCount order limited to Count Low..High.
  TDataCursor& OpenRange(std::int32_t Low, std::int32_t High) {
    TDataCursor& Source = NewCursor();
    Source.OpenCursor();
    Source.SetIndexName("ByCount");
    std::vector<std::uint8_t> Start(Source.GetRecordSize());
    std::vector<std::uint8_t> End(Source.GetRecordSize());
    Source.PutField(fCount, Start.data(), &Low, false, false);
    Source.PutField(fCount, End.data(), &High, false, false);
    Source.SetRange(TSearchData::Record, Start.data(), 1, End.data(), 1);
    return Source;
  }
};

TEST_F(CopyTableTest, CopiesTheVisibleRecordsWithOrWithoutIndexes) {
  Fill(SampleItems(8, 700));  // Count 10, 20, ... 80
  std::vector<TItemRow> Expected;
  for (const TItemRow& Row : Rows())
    if (Row.Count >= 30 && Row.Count <= 60) Expected.push_back(Row);
  ASSERT_EQ(Expected.size(), 4u);

  for (const bool CopyIndexes : {true, false}) {
    SCOPED_TRACE(CopyIndexes ? "with indexes" : "without indexes");
    const std::string Target = CopyIndexes ? "Indexed" : "Bare";
    TDataCursor& Source = OpenRange(30, 60);
    TTableCopy(Source).CopyTable({.DestTableName = Target, .CopyIndexes = CopyIndexes});
    EXPECT_TRUE(Source.GetAtEOF());
    Source.CloseCursor(false);

    EXPECT_EQ(ByID(Rows(Target)), Expected);
    EXPECT_EQ(Header(Target).LastRecordID, Header().LastRecordID);
    EXPECT_EQ(Header(Target).LastAutoIncID, Header().LastAutoIncID);
    TDataCursor& Copy = NewCursor(Target);
    Copy.OpenCursor();
    EXPECT_EQ(Copy.GetIndexCount(), CopyIndexes ? 2 : 0);
    EXPECT_TRUE(Copy.GetAutoPrimaryIndex());
    EXPECT_EQ(Copy.Records().IndexExists("ByCount"), CopyIndexes);
    Copy.CloseCursor(false);
    EXPECT_TRUE(Sound(Target));
  }
}

TEST_F(CopyTableTest, ReplacesAnExistingTableOnlyWithAWholeCopy) {
  Fill(SampleItems(30, 900));
  Fill({{1, "old", "kept"}}, "Old");
  const std::vector<TItemRow> Old = Rows("Old");
  {
    // Every write fails once the copy has begun: the old target stays.
    TDataCursor& Source = NewCursor();
    Source.OpenCursor();
    OSFailureInjection::Scope Disarm;
    OSFailureInjection::Arm("OSFileWrite", 1, ENOSPC, OSFailureInjection::Always);
    EXPECT_TRUE(
        ErrorOf([&] { TTableCopy(Source).CopyTable({.DestTableName = "Old"}); }).has_value());
    OSFailureInjection::DisarmAll();
    Source.CloseCursor(false);
  }
  EXPECT_EQ(Rows("Old"), Old);
  EXPECT_TRUE(Sound("Old"));

  TDataCursor& Source = NewCursor();
  Source.OpenCursor();
  TTableCopy(Source).CopyTable({.DestTableName = "Old"});
  Source.CloseCursor(false);
  EXPECT_EQ(Rows("Old"), Rows());
  EXPECT_TRUE(Sound("Old"));
  EXPECT_EQ(FilesWith(".dat"), (std::vector<std::string>{"Items", "Old"}));

  // A copy onto the table it reads is refused.
  Source.OpenCursor();
  EXPECT_EQ(ErrorOf([&] { TTableCopy(Source).CopyTable({.DestTableName = "items"}); })->ErrorCode,
            VORLEX_OSEACCES);
  Source.CloseCursor(false);
  EXPECT_TRUE(Sound());
}

// A copy into a folder that is missing, a file or lies below a file is
// refused naming the folder, and into a database that cannot be written
// naming the source table, as every error of the target does: never the
// temporary name the copy is made under. Nothing is made anywhere.
TEST_F(CopyTableTest, AWrongTargetFolderIsNamedAndNothingIsMade) {
  namespace fs = std::filesystem;
  Fill(SampleItems(4, 100));
  const TempDir Elsewhere;
  WriteText(Elsewhere / "file.txt", "a file");
  fs::create_directory(Elsewhere / "locked");
  const std::string LockFile = Elsewhere / "locked/" + TestLockFileName;
  WriteText(LockFile, "");
  ::chmod(LockFile.c_str(), 0444);
  const auto Listing = [&] {
    std::vector<std::string> Names;
    for (const std::string& Root : {Directory.Path(), Elsewhere.Path()})
      for (const auto& Entry : fs::recursive_directory_iterator(Root))
        Names.push_back(Entry.path().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  };
  const std::vector<std::string> Before = Listing();
  const struct {
    std::string Folder;
    int Code;
    std::string Named;
  } Cases[] = {
      {Elsewhere / "missing", VORLEX_OSENOENT, Elsewhere / "missing"},
      {Elsewhere / "missing/", VORLEX_OSENOENT, Elsewhere / "missing"},
      {Elsewhere / "file.txt", VORLEX_OSEACCES, Elsewhere / "file.txt"},
      {Elsewhere / "file.txt/below", VORLEX_OSENOENT, Elsewhere / "file.txt/below"},
      {Elsewhere / "locked", VORLEX_OSEACCES, "Items"},
  };
  TDataCursor& Source = NewCursor();
  Source.OpenCursor();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Folder);
    const auto Refused = ErrorOf([&] {
      TTableCopy(Source).CopyTable({.DestDatabase = Case.Folder, .DestTableName = "Copy"});
    });
    ASSERT_TRUE(Refused.has_value());
    EXPECT_EQ(Refused->ErrorCode, Case.Code);
    EXPECT_EQ(Refused->ErrorTableName, Case.Named);
    EXPECT_NE(std::string(Refused->what()).find("'" + Case.Named + "'"), std::string::npos)
        << Refused->what();
    EXPECT_EQ(Listing(), Before);
  }
  Source.CloseCursor(false);
}

// The server's callbacks: the database's path, its rights mask, and the
// check that refuses a right the mask lacks.
struct TServerRights {
  std::string Path;
  std::uint32_t Mask = 0;
  std::vector<std::uint8_t> Checked;
};

TEST_F(CopyTableTest, AServerSessionNeedsTheRightToCreateAndToDropWhatItReplaces) {
  Fill(SampleItems(4, 100));
  Fill({{1, "old", ""}}, "Old");
  TServerRights Server{Path(), 1u << CreateTableRight, {}};
  const auto Owner = reinterpret_cast<std::intptr_t>(&Server);
  Session->SetGetPathCallback(
      Owner, [](std::intptr_t Self, const std::string& Name, std::string& Where, int) {
        EXPECT_EQ(Name, "Main");
        Where = reinterpret_cast<TServerRights*>(Self)->Path;
        return true;
      });
  Session->SetGetRightsCallback(Owner,
                                [](std::intptr_t Self, const std::string&, std::uint32_t& Rights) {
                                  Rights = reinterpret_cast<TServerRights*>(Self)->Mask;
                                  return true;
                                });
  Session->SetCheckRightsCallback(
      Owner, [](std::intptr_t Self, TSafeObject* Object, std::uint8_t Right) {
        auto& Rights = *reinterpret_cast<TServerRights*>(Self);
        Rights.Checked.push_back(Right);
        if ((static_cast<TDataDirectory*>(Object)->Rights & (1u << Right)) == 0)
          RaiseEngineError(VORLEX_NOTSUFFTABLERIGHTS, {.DatabaseName = "Main"});
        return true;
      });
  Session->MarkServesClient();
  Engine->Engine().SetServerEngine(true);

  TDataCursor& Source = NewCursor();
  Source.OpenCursor();
  TTableCopy(Source).CopyTable({.DestDatabase = "\\Main\\", .DestTableName = "Fresh"});
  EXPECT_EQ(Server.Checked, std::vector<std::uint8_t>{CreateTableRight});
  const auto Refused = ErrorOf([&] { TTableCopy(Source).CopyTable({.DestTableName = "Old"}); });
  ASSERT_TRUE(Refused.has_value());
  EXPECT_EQ(Refused->ErrorCode, VORLEX_NOTSUFFTABLERIGHTS);
  Server.Mask |= 1u << DropTableRight;
  TTableCopy(Source).CopyTable({.DestTableName = "Old"});
  Source.CloseCursor(false);
  Engine->Engine().SetServerEngine(false);

  EXPECT_EQ(Rows("Fresh"), Rows());
  EXPECT_EQ(Rows("Old"), Rows());
}

}  // namespace
}  // namespace vorlex::testing
