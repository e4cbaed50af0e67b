// Adding, removing, replacing and finding index definitions: the refusals
// with their error codes and names, the slot moves of a removal, and the
// automatic primary index.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/indexfile/index_catalog.h"
#include "tests/engine/storage/indexfile/index_file_fixture.h"

namespace vorlex {
namespace {

using testing::MakeIndex;
using testing::TestTableInfo;

// Field numbers of the test table.
constexpr std::int16_t ID = 1, Memo = 2, Name = 3, Photo = 4;

// Slot 0 gets the automatic primary index and slots 1 to Count get secondaries named Index1
// onward. Each slot's page numbers are derived from its own number, so a later check can tell
// which index they came from: slot 5 holds root 10 and data root 15. Count may be at most 30,
// since a further add is refused.
TIndexCatalog WithSecondaries(int Count) {
  TIndexCatalog Catalog;
  Catalog.Header.NextBufferNumber = 100;
  Catalog.Definitions[0] = MakeAutoPrimaryIndex();
  for (int i = 1; i <= Count; ++i) {
    const TIndexRuleError Error = Catalog.TryAddSecondaryIndex(
        MakeIndex("Index" + std::to_string(i), {ID}, false, 9), TestTableInfo());
    EXPECT_EQ(Error.Code, 0);
    Catalog.SetRootPageNumber(i, i * 2);
    Catalog.SetDataRootPageNumber(i, i * 3);
  }
  return Catalog;
}

// Each row runs against a fresh catalog that holds only the automatic primary index, changed first
// by the row's own hook if it has one. Accepted rows are checked for what landed in the slot,
// refused rows for leaving the count and the modified mark alone.
TEST(DefinitionRulesTest, AddRefusalsAndTheirNames) {
  struct Case {
    const char* What;
    std::function<void(TIndexCatalog&)> Before;
    bool Primary;
    TIndexDefinition Definition;
    std::uint16_t Code;
    std::string IndexName;
    std::string FieldName;
  };
  // Only the stored count is raised to 129 while the field list still holds just ID, so the limit
  // is tested on FieldCount. The same definition serves two rows: refused as a primary it is
  // reported as "Primary", refused as a secondary by its own name "Wide".
  TIndexDefinition TooManyFields = MakeIndex("Wide", {ID}, false, 9);
  TooManyFields.FieldCount = 129;
  // A row's hook captures this by reference, so it has to stay alive until the loop below has run.
  TIndexDefinition DefinedPrimary = MakeIndex("", {Name}, true, 7);
  const std::vector<Case> Cases = {
      {"primary into an empty slot", [](TIndexCatalog& C) { C.Definitions[0] = {}; }, true,
       MakeIndex("", {ID}, true, 5), 0, "", ""},
      {"primary over the automatic one", {}, true, MakeIndex("", {Name, ID}, true, 12), 0, "", ""},
      {"primary over a defined one", [&](TIndexCatalog& C) { C.Definitions[0] = DefinedPrimary; },
       true, MakeIndex("", {ID}, true, 5), VORLEX_PRIMARYKEYREDEFINE, "Primary", ""},
      {"primary with 129 fields", {}, true, TooManyFields, VORLEX_INDEXLIMIT, "Primary", ""},
      {"primary over a memo",
       {},
       true,
       MakeIndex("", {ID, Memo}, true, 5),
       VORLEX_SEARCHCOLREQD,
       "Primary",
       "Memo"},
      {"secondary", {}, false, MakeIndex("ByName", {Name}, false, 11), 0, "", ""},
      {"secondary named with an underscore",
       {},
       false,
       MakeIndex("_x", {Name}, false, 11),
       0,
       "",
       ""},
      {"31st secondary", [](TIndexCatalog& C) { C = WithSecondaries(30); }, false,
       MakeIndex("More", {ID}, false, 9), VORLEX_INDEXLIMIT, "More", ""},
      {"secondary with 129 fields", {}, false, TooManyFields, VORLEX_INDEXLIMIT, "Wide", ""},
      {"secondary without a name",
       {},
       false,
       MakeIndex("", {ID}, false, 9),
       VORLEX_INDEXNAMEREQUIRED,
       "",
       ""},
      {"secondary with a blank name",
       {},
       false,
       MakeIndex("   ", {ID}, false, 9),
       VORLEX_INDEXNAMEREQUIRED,
       "   ",
       ""},
      {"secondary named 1st",
       {},
       false,
       MakeIndex("1st", {ID}, false, 9),
       VORLEX_INVALIDINDEXNAME,
       "1st",
       ""},
      {"secondary whose trimmed name is in use",
       [](TIndexCatalog& C) {
         // "name" and " Name " differ in case and blanks yet collide, so an add compares trimmed
         // names and ignores case. The error returns the name as the caller gave it, blanks
         // included.
         C.TryAddSecondaryIndex(MakeIndex("name", {ID}, false, 9), TestTableInfo());
       },
       false, MakeIndex(" Name ", {Name}, false, 11), VORLEX_INDEXEXISTS, " Name ", ""},
      {"secondary over a graphic",
       {},
       false,
       MakeIndex("Pictures", {Name, Photo}, false, 20),
       VORLEX_SEARCHCOLREQD,
       "Pictures",
       "Photo"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TIndexCatalog Catalog = WithSecondaries(0);
    if (C.Before) C.Before(Catalog);
    // The copy is taken after the hook, so the row that fills 30 secondaries is compared with a
    // count of 30, not 0.
    const TIndexCatalog Before = Catalog;
    Catalog.Header.HeaderModified = 0;
    Catalog.IndexesModified = false;
    const TIndexRuleError Error = C.Primary
                                      ? Catalog.TryAddPrimaryIndex(C.Definition, TestTableInfo())
                                      : Catalog.TryAddSecondaryIndex(C.Definition, TestTableInfo());
    EXPECT_EQ(Error.Code, C.Code);
    EXPECT_EQ(Error.IndexName, C.IndexName);
    EXPECT_EQ(Error.FieldName, C.FieldName);
    if (C.Code != 0) {
      EXPECT_EQ(Catalog.Header.SecondaryIndexCount, Before.Header.SecondaryIndexCount);
      EXPECT_FALSE(Catalog.IndexesModified);
      continue;
    }
    EXPECT_TRUE(Catalog.IndexesModified);
    EXPECT_TRUE(Catalog.IsHeaderModified());
    // A secondary is appended, so the count after the call is also its slot: the first one raises
    // the count from 0 to 1 and sits in slot 1.
    const int Slot = C.Primary ? 0 : Catalog.Header.SecondaryIndexCount;
    const TIndexDefinition& Stored = Catalog.Definitions[static_cast<std::size_t>(Slot)];
    EXPECT_EQ(Stored.FieldNumbers, C.Definition.FieldNumbers);
    EXPECT_EQ(Stored.KeySize, C.Definition.KeySize);
    EXPECT_EQ(Catalog.GetRootPageNumber(Slot), 0);
    // A defined primary is stored without a name and as unique. It is not the automatic one even
    // when it covers ID alone with a key size of 5, the size the automatic index has too, so the
    // size cannot tell the two apart.
    if (C.Primary) {
      EXPECT_EQ(Stored.Name, "");
      EXPECT_EQ(Stored.Unique, 1);
      EXPECT_FALSE(Catalog.GetAutoPrimaryIndex());
    } else {
      EXPECT_EQ(Stored.Name, C.Definition.Name);
      EXPECT_EQ(Slot, Before.Header.SecondaryIndexCount + 1);
    }
  }
}

// Secondary slots have no gaps, so removing slot 2 of 30 shifts the 28 later indexes. Index3
// arrives in slot 2 with root 6 and data root 9, Index30 in slot 29 with 60 and 90. A definition
// that moved without its page numbers would be paired with another index's pages.
TEST(DefinitionRulesTest, RemovingASecondaryMovesTheLaterOnesDownWithTheirPages) {
  TIndexCatalog Catalog = WithSecondaries(30);
  Catalog.DeleteIndex(2, true);
  EXPECT_EQ(Catalog.GetIndexCount(), 29);
  EXPECT_EQ(Catalog.Definitions[1].Name, "Index1");
  EXPECT_EQ(Catalog.GetRootPageNumber(1), 2);
  for (int Slot = 2; Slot <= 29; ++Slot) {
    EXPECT_EQ(Catalog.Definitions[static_cast<std::size_t>(Slot)].Name,
              "Index" + std::to_string(Slot + 1));
    EXPECT_EQ(Catalog.GetRootPageNumber(Slot), (Slot + 1) * 2);
    EXPECT_EQ(Catalog.GetDataRootPageNumber(Slot), (Slot + 1) * 3);
  }
  EXPECT_EQ(Catalog.Definitions[30].Name, "");
  EXPECT_EQ(Catalog.Definitions[30].KeySize, 0);
  EXPECT_EQ(Catalog.GetRootPageNumber(30), 0);
  EXPECT_EQ(Catalog.GetDataRootPageNumber(30), 0);
  EXPECT_FALSE(Catalog.IndexExists("Index2"));
}

TEST(DefinitionRulesTest, EmptyingIndexesAndThePrimaryIndex) {
  TIndexCatalog Catalog = WithSecondaries(2);
  // A secondary without removal keeps its definition and loses its pages.
  Catalog.DeleteIndex(1, false);
  EXPECT_EQ(Catalog.GetIndexCount(), 2);
  EXPECT_EQ(Catalog.Definitions[1].Name, "Index1");
  EXPECT_EQ(Catalog.GetRootPageNumber(1), 0);
  // Only the root number went to 0; the data root, set to 1 * 3, is still there.
  EXPECT_EQ(Catalog.GetDataRootPageNumber(1), 3);

  // A defined primary index returns to the automatic one.
  ASSERT_EQ(Catalog.TryAddPrimaryIndex(MakeIndex("", {Name}, true, 7), TestTableInfo()).Code, 0);
  // A nonzero root is set first so that the 0 found below proves the deletion dropped it. The key
  // size falls from 7 to 5 in the same call.
  Catalog.SetRootPageNumber(0, 9);
  Catalog.DeleteIndex(0, true);
  EXPECT_TRUE(Catalog.GetAutoPrimaryIndex());
  EXPECT_EQ(Catalog.Definitions[0].KeySize, 5);
  EXPECT_EQ(Catalog.Definitions[0].Unique, 1);
  EXPECT_EQ(Catalog.Definitions[0].FieldCount, 1);
  EXPECT_EQ(Catalog.GetRootPageNumber(0), 0);

  // The automatic index stays as it is, pages included.
  Catalog.SetRootPageNumber(0, 4);
  Catalog.IndexesModified = false;
  Catalog.DeleteIndex(0, false);
  EXPECT_EQ(Catalog.GetRootPageNumber(0), 4);
  EXPECT_TRUE(Catalog.IndexesModified);
}

// This lookup is stricter than the name test of an add, which trims. "Index2 " is not found here,
// yet adding it would be refused as a duplicate, so a false result does not prove that a name is
// free.
TEST(DefinitionRulesTest, IndexExistsIgnoresCaseButNotBlanks) {
  TIndexCatalog Catalog = WithSecondaries(2);
  EXPECT_TRUE(Catalog.IndexExists("INDEX2"));
  EXPECT_TRUE(Catalog.IndexExists(""));  // the primary index has no name
  EXPECT_FALSE(Catalog.IndexExists("Index2 "));
  EXPECT_FALSE(Catalog.IndexExists("Index3"));
}

// Setting a definition replaces the old one and drops the root page. Updating takes over the name,
// the fields and their directions but keeps key size, compression and uniqueness.
TEST(DefinitionRulesTest, SetAndUpdateTakeTheirFields) {
  TIndexCatalog Catalog = WithSecondaries(1);
  Catalog.SetRootPageNumber(1, 7);
  TIndexDefinition D = MakeIndex(std::string(70, 'n'), {Name, ID}, true, 12);
  D.Compression = 2;
  D.NoKeyStatistics = 1;
  D.RebuildMark = 1;
  D.DescendingFields[1] = 1;
  Catalog.IndexesModified = false;
  Catalog.SetIndexDefinition(1, D);
  const TIndexDefinition& S = Catalog.Definitions[1];
  EXPECT_EQ(S.Name, std::string(60, 'n'));
  EXPECT_EQ(S.Compression, 2);
  EXPECT_EQ(S.NoKeyStatistics, 1);
  EXPECT_EQ(S.RebuildMark, 0);
  EXPECT_EQ(S.DescendingFields[1], 1);
  EXPECT_EQ(Catalog.GetRootPageNumber(1), 0);
  EXPECT_TRUE(Catalog.IndexesModified);

  TIndexDefinition U = MakeIndex("Renamed", {ID}, false, 99);
  U.Compression = 0;
  Catalog.UpdateIndexDefinition(1, U);
  EXPECT_EQ(S.Name, "Renamed");
  EXPECT_EQ(S.FieldNumbers[0], ID);
  // The new key has one field, so the second entry, ID until now, is cleared together with its
  // descending mark.
  EXPECT_EQ(S.FieldNumbers[1], 0);
  EXPECT_EQ(S.DescendingFields[1], 0);
  EXPECT_EQ(S.KeySize, 12);     // kept
  EXPECT_EQ(S.Compression, 2);  // kept
  EXPECT_EQ(S.Unique, 1);       // kept
}

// A page number is valid from 0 up to one below NextBufferNumber: with 1 only 0 passes, with 4 the
// last is 3. The setters mark the header as modified only when a value really changes.
TEST(DefinitionRulesTest, PageNumbersAndSetters) {
  TIndexCatalog Catalog;
  Catalog.Header.NextBufferNumber = 1;
  EXPECT_TRUE(Catalog.CheckPageNumber(0));
  EXPECT_FALSE(Catalog.CheckPageNumber(1));
  Catalog.Header.NextBufferNumber = 4;
  EXPECT_TRUE(Catalog.CheckPageNumber(3));
  EXPECT_FALSE(Catalog.CheckPageNumber(4));
  EXPECT_FALSE(Catalog.CheckPageNumber(-1));
  EXPECT_EQ(Catalog.GetNextFreePageNumber(), 4);
  Catalog.SetNextFreePageNumber(2);
  EXPECT_EQ(Catalog.GetNextFreePageNumber(), 2);
  EXPECT_TRUE(Catalog.IsHeaderModified());
  Catalog.Header.HeaderModified = 0;
  Catalog.SetNextFreePageNumber(2);
  Catalog.SetRootPageNumber(3, 0);
  Catalog.SetIndexCount(0);
  EXPECT_FALSE(Catalog.IsHeaderModified());  // nothing changed
  // Slot numbers past the end are tolerated: the definition comes back as a null pointer and the
  // root page as 0.
  EXPECT_EQ(Catalog.GetIndexDefinition(32), nullptr);
  EXPECT_EQ(Catalog.GetRootPageNumber(40), 0);
}

// A table being rebuilt keeps its old field numbers until it is renumbered,
// so a key number names a field by its number, not by its position.
TEST(DefinitionRulesTest, BlobKeyFieldsAreFoundByFieldNumber) {
  TIndexTableInfo Rebuilt;
  Rebuilt.PageSize = 1024;
  // Position 1 is a BLOB numbered 3; the integer numbered 1 sits at position 2.
  Rebuilt.Fields = {{"Photo", 3, 26, 8, 3}, {"ID", 6, 0, 4, 1}, {"Name", 1, 0, 6, 2}};
  for (const bool Primary : {true, false}) {
    SCOPED_TRACE(Primary ? "primary" : "secondary");
    TIndexCatalog Catalog;
    Catalog.Definitions[0] = MakeAutoPrimaryIndex();
    // The keys below get opposite answers from a lookup by position. By number {2, 3} is Name and
    // Photo and is refused for the BLOB; by position it would be ID and Name. By number {1, 2} is
    // ID and Name and is accepted; by position it would start with Photo.
    const auto Add = [&](const TIndexDefinition& D) {
      return Primary ? Catalog.TryAddPrimaryIndex(D, Rebuilt)
                     : Catalog.TryAddSecondaryIndex(D, Rebuilt);
    };
    const TIndexRuleError Blob = Add(MakeIndex(Primary ? "" : "ByPhoto", {2, 3}, Primary, 9));
    EXPECT_EQ(Blob.Code, VORLEX_SEARCHCOLREQD);
    EXPECT_EQ(Blob.FieldName, "Photo");
    EXPECT_EQ(Add(MakeIndex(Primary ? "" : "ByID", {1, 2}, Primary, 12)).Code, 0);
  }
}

// Through the file: refusals are raised with the table's names.
class DefinitionErrorsTest : public testing::TIndexFileTest {};

TEST_F(DefinitionErrorsTest, RefusalsCarryDatabaseTableIndexAndFieldNames) {
  testing::TTestFileOwner Table;
  TDataFile Data(&Table);
  CreateDataFile(Data, 1024);
  TIndexFile Index(&Table, &Data);
  Index.FileName = PathOf("activity.idx");
  Index.CreateFile();
  // The automatic index goes into slot 0 first. The first AddPrimaryIndex below replaces it, and
  // only the second meets a defined key and is refused.
  Index.SetIndexDefinition(0, MakeAutoPrimaryIndex());
  try {
    Index.AddSecondaryIndex(MakeIndex("Pictures", {Photo}, false, 13));
    FAIL() << "no error";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_SEARCHCOLREQD);
    EXPECT_EQ(E.ErrorDatabaseName, "data");
    EXPECT_EQ(E.ErrorTableName, "activity");
    EXPECT_EQ(E.ErrorIndexName, "Pictures");
    EXPECT_EQ(E.ErrorFieldName, "Photo");
  }
  Index.AddPrimaryIndex(MakeIndex("", {ID}, true, 5));
  try {
    Index.AddPrimaryIndex(MakeIndex("", {Name}, true, 7));
    FAIL() << "no error";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_PRIMARYKEYREDEFINE);
    EXPECT_EQ(E.ErrorIndexName, "Primary");
  }
}

}  // namespace
}  // namespace vorlex
