// An encrypted table end to end: without its password none of its files
// opens, with it everything reads back, and no plaintext of a record, a BLOB
// value or a key reaches the files.
#include <gtest/gtest.h>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/enginefiles/file_registry.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/storage/tablefiles/table_files_fixture.h"

namespace vorlex {
namespace {

using testing::CharsOf;
using testing::Contains;
using testing::ErrorOf;
using testing::TextValue;
using testing::TTestRow;
using testing::TTestTable;

class EncryptionTest : public testing::TFreshEngineTest {};

TEST_F(EncryptionTest, OnlyTheRightPasswordOpensTheTable) {
  const TTestRow Row{424242, CharsOf("MEMO-PLAINTEXT-MARKER"), "NAME-PLAINTEXT", TextValue(20000)};
  {
    TTestTable Table(PathOf("activity"));
    Table.CreateTable("Tr0ub4dor");
    Table.OpenTable();
    Table.InsertRecord(Row);
    Table.WriteByIDRoot({{424242, 1}});
    Table.CloseTable();
  }
  // Nothing readable on disk: not the record's text, not its ID as stored
  // in clear (little-endian), not the BLOB values, not the field names of
  // the index definitions.
  const std::string StoredID("\x32\x79\x06\x00", 4);
  for (const char* File : {"activity.dat", "activity.idx", "activity.blb"}) {
    SCOPED_TRACE(File);
    const std::vector<std::uint8_t> Bytes = FileBytes(File);
    EXPECT_FALSE(Contains(Bytes, "NAME-PLAINTEXT"));
    EXPECT_FALSE(Contains(Bytes, "MEMO-PLAINTEXT"));
    EXPECT_FALSE(Contains(Bytes, "Hourloom keeps"));
    EXPECT_FALSE(Contains(Bytes, "ByID"));
  }
  EXPECT_FALSE(Contains(FileBytes("activity.dat"), StoredID));

  struct Attempt {
    std::vector<std::string> Passwords;
    int Code;
  };
  const std::vector<Attempt> Attempts = {
      {{}, VORLEX_NOTSUFFTABLERIGHTS},
      {{"tr0ub4dor", "Tr0ub4dor "}, VORLEX_NOTSUFFTABLERIGHTS},  // case and spaces count
      {{"wrong", "Tr0ub4dor"}, 0},
  };
  for (const Attempt& A : Attempts) {
    SCOPED_TRACE(A.Passwords.size());
    TTestTable Table(PathOf("activity"));
    Table.SessionPasswords = A.Passwords;
    const testing::TRaised Raised = ErrorOf([&] { Table.OpenTable(); });
    EXPECT_EQ(Raised.Code, A.Code);
    if (A.Code != 0) {
      EXPECT_EQ(Raised.TableName, "activity");
      EXPECT_FALSE(Table.Data->IsOpen);
      continue;
    }
    EXPECT_EQ(Table.ReadRow(1), Row);
    const auto Keys = Table.PageKeys(1);
    ASSERT_EQ(Keys.size(), 1u);
    EXPECT_EQ(Keys[0].second, 1);
  }
  // No handle survived the refused opens: the files are free to delete.
  TTestTable Table(PathOf("activity"));
  for (const std::string& Name :
       {Table.DataFileName(), Table.IndexFileName(), Table.BlobFileName()}) {
    EXPECT_EQ(DeleteFile(DataEngine(), Name, false), 0) << Name;
  }
}

// A table opened with the key of another table's password cannot make sense
// of the enciphered index and BLOB headers: the open is refused, never read
// as garbage.
TEST_F(EncryptionTest, FilesOfAnotherPasswordAreRefused) {
  for (const char* Name : {"first", "second"}) {
    TTestTable Table(PathOf(Name));
    Table.CreateTable(std::string("pw-") + Name);
  }
  // The second table's index file put beside the first table's data file.
  std::filesystem::copy_file(PathOf("second.idx"), PathOf("first.idx"),
                             std::filesystem::copy_options::overwrite_existing);
  TTestTable Table(PathOf("first"));
  Table.SessionPasswords = {"pw-first"};
  const int Code = ErrorOf([&] { Table.OpenTable(); }).Code;
  EXPECT_TRUE(Code == VORLEX_BADSIGNATURE || Code == VORLEX_OLDVERSION ||
              Code == VORLEX_HEADERCORRUPT)
      << Code;
  EXPECT_FALSE(Table.Data->IsOpen);
}

}  // namespace
}  // namespace vorlex
