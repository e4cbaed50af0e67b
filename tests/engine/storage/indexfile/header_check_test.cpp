// The open-time check of the index header and definitions and the repair
// that reports or mends each fault: one table of damaged headers with the
// check's verdict and the exact log lines of a report and of a repair.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/indexfile/index_header_check.h"
#include "tests/engine/storage/indexfile/index_file_fixture.h"

namespace vorlex {
namespace {

using testing::MakeIndex;
using testing::TestTableInfo;
using Lines = std::vector<std::string>;

constexpr std::int16_t ID = 1, Memo = 2, Name = 3, Notes = 5;

// Four pages; primary over ID, "ByName" over Name (non-unique), "ByID"
// over ID descending (unique), full-text over Name and Memo.
TIndexCatalog SoundCatalog() {
  TIndexCatalog C;
  C.Header.VersionNum = 6;
  // With the next page at 5, page numbers up to 4 are valid, and the roots 1 to 3 and the data
  // root 4 below stay within that. The pointer rows therefore damage with 5, 7 or -1.
  C.Header.NextBufferNumber = 5;
  C.Header.SecondaryIndexCount = 2;
  C.Definitions[0] = MakeIndex("", {ID}, true, 5);
  // In a key, Name takes 7 bytes and ID 5, and a non-unique index adds 4, which gives 11 here and
  // 5 for the two keys over ID. Sizes that did not add up would make the sound row log a line.
  C.Definitions[1] = MakeIndex("ByName", {Name}, false, 11);
  C.Definitions[2] = MakeIndex("ByID", {ID}, true, 5);
  C.Definitions[2].DescendingFields[0] = 1;
  C.Definitions[31] = MakeFullTextIndex();
  C.Definitions[31].FieldNumbers[0] = Name;
  C.Definitions[31].FieldNumbers[1] = Memo;
  C.Definitions[31].FieldCount = 2;
  C.Header.RootPages = {1, 2, 3};
  C.Header.DataRootPages[31] = 4;
  return C;
}

// The repair works on the caller's own catalog, so with ReportOnly false C comes back mended. The
// lines are returned in the order in which they were logged.
Lines RepairLines(TIndexCatalog& C, bool ReportOnly) {
  Lines Logged;
  RepairIndexHeader(C, TestTableInfo(), ReportOnly,
                    [&](const std::string& Line) { Logged.push_back(Line); });
  return Logged;
}

// Replaces the field list and nothing else. Key size and field count keep their old values, so a
// row whose remaining fields no longer match them also expects lines about these two. A 0 is
// stored as given, which is how a row makes a gap.
void SetFields(TIndexDefinition& D, std::initializer_list<std::int16_t> Fields) {
  D.FieldNumbers = {};
  int i = 0;
  for (std::int16_t F : Fields) D.FieldNumbers[static_cast<std::size_t>(i++)] = F;
}

// One damage and what it must lead to. CheckCode is the verdict of the check, 0 for a header it
// accepts, even if the repair would still log something. Report and Repair are the complete logs,
// compared line for line and in order.
struct Case {
  const char* What;
  std::function<void(TIndexCatalog&)> Damage;
  std::uint16_t CheckCode;
  Lines Report;
  Lines Repair;
  // False for rows where the check still refuses the header after the repair, such as a root page
  // of 7 with only four pages.
  bool SoundAfterRepair = true;
  std::function<void(const TIndexCatalog&)> After = {};
};

std::vector<Case> Cases() {
  // One character over the limit of 60. The row that uses it captures by value, because the rows
  // outlive this function.
  const std::string Long(61, 'L');
  return {
      {"sound", [](TIndexCatalog&) {}, 0, {}, {}},
      {"free chain head past the pages",
       [](TIndexCatalog& C) { C.Header.FreeChainHead = 5; },
       VORLEX_HEADERCORRUPT,
       {"Invalid free index page pointer"},
       {"Invalid free index page pointer, error fixed"},
       false},
      {"name not starting with a letter",
       [](TIndexCatalog& C) { C.Definitions[1].Name = "1st"; },
       VORLEX_HEADERCORRUPT,
       {"Invalid index name for index 1st"},
       {"Invalid index name for index 1st, error fixed"},
       true,
       [](const TIndexCatalog& C) { EXPECT_EQ(C.Definitions[1].Name, "_1st"); }},
      {"name too long",
       [=](TIndexCatalog& C) { C.Definitions[1].Name = Long; },
       VORLEX_HEADERCORRUPT,
       {"Invalid index name (too long) for index " + Long},
       {"Invalid index name (too long) for index " + Long + ", error fixed"},
       true,
       [](const TIndexCatalog& C) { EXPECT_EQ(C.Definitions[1].Name, std::string(60, 'L')); }},
      {"names equal when trimmed, ignoring case",
       [](TIndexCatalog& C) { C.Definitions[2].Name = " byname "; },
       VORLEX_HEADERCORRUPT,
       {"Duplicate index name for index ByName", "Duplicate index name for index  byname "},
       {"Duplicate index name for index ByName, error fixed"},
       true,
       [](const TIndexCatalog& C) {
         // A report names both indexes, as each clashes with the other. In a repair the first gets
         // a leading underscore, which ends the clash, so the second keeps its name and just one
         // line is logged.
         EXPECT_EQ(C.Definitions[1].Name, "_ByName");
         EXPECT_EQ(C.Definitions[2].Name, " byname ");
       }},
      {"primary with a name",
       [](TIndexCatalog& C) { C.Definitions[0].Name = "Key"; },
       VORLEX_HEADERCORRUPT,
       {"Invalid primary index definition"},
       {"Invalid primary index definition, error fixed"},
       true,
       [](const TIndexCatalog& C) { EXPECT_EQ(C.Definitions[0].Name, ""); }},
      {"primary not unique",
       [](TIndexCatalog& C) { C.Definitions[0].Unique = 0; },
       VORLEX_HEADERCORRUPT,
       {"Invalid primary index definition"},
       {"Invalid primary index definition, error fixed"},
       true,
       [](const TIndexCatalog& C) { EXPECT_EQ(C.Definitions[0].Unique, 1); }},
      {"primary without fields",
       [](TIndexCatalog& C) { SetFields(C.Definitions[0], {}); },
       VORLEX_HEADERCORRUPT,
       {"Invalid primary index definition"},
       {"Invalid primary index definition, error fixed"},
       true,
       [](const TIndexCatalog& C) { EXPECT_TRUE(C.GetAutoPrimaryIndex()); }},
      {"a gap in the field list",
       [](TIndexCatalog& C) {
         // The 0 has a field after it, so it is a gap and not the end of the list. The repair
         // closes it, ID moves up to position 1, and the stored size 11 and count 1 no longer fit
         // the two fields.
         SetFields(C.Definitions[1], {Name, 0, ID});
       },
       VORLEX_HEADERCORRUPT,
       {"Invalid field number 0 in index ByName", "Invalid key size of 11 for index ByName",
        "Invalid key field count of 1 for index ByName"},
       {"Invalid field number 0 in index ByName, error fixed and field removed from index",
        "Invalid key size of 11 for index ByName, error fixed",
        "Invalid key field count of 1 for index ByName, error fixed"},
       true,
       [](const TIndexCatalog& C) {
         EXPECT_EQ(C.Definitions[1].FieldNumbers[1], ID);
         EXPECT_EQ(C.Definitions[1].KeySize, 7 + 5 + 4);
         EXPECT_EQ(C.Definitions[1].FieldCount, 2);
       }},
      {"a BLOB key field and an unknown one",
       [](TIndexCatalog& C) {
         // Two of the three fields go: Memo is a BLOB and 9 does not exist. Name alone is left,
         // which matches the stored size 11 and count 1, so no further lines follow.
         SetFields(C.Definitions[1], {Memo, Name, 9});
       },
       VORLEX_HEADERCORRUPT,
       {"Invalid field number 2 in index ByName", "Invalid field number 9 in index ByName"},
       {"Invalid field number 2 in index ByName, error fixed and field removed from index",
        "Invalid field number 9 in index ByName, error fixed and field removed from index"},
       true,
       [](const TIndexCatalog& C) { EXPECT_EQ(C.Definitions[1].FieldNumbers[0], Name); }},
      {"no key field left",
       [](TIndexCatalog& C) { SetFields(C.Definitions[2], {9}); },
       VORLEX_HEADERCORRUPT,
       {"Invalid field number 9 in index ByID", "Invalid key size of 0 for index ByID",
        "Invalid key field count of 1 for index ByID"},
       {"Invalid field number 9 in index ByID, error fixed and field removed from index",
        "Invalid key size of 0 for index ByID, error fixed and index removed",
        "Invalid key field count of 1 for index ByID, error fixed"},
       true,
       [](const TIndexCatalog& C) {
         // With its only field gone the counted size is 0 and the index cannot be kept. The field
         // count is still reported after the removal line, so a removal does not cut the log
         // short. ByID was the last secondary, so nothing moves down and slot 2 ends up empty.
         EXPECT_EQ(C.GetIndexCount(), 1);
         EXPECT_EQ(C.Definitions[2].Name, "");
         EXPECT_EQ(C.GetRootPageNumber(2), 0);
       }},
      {"a key larger than a third of the page",
       [](TIndexCatalog& C) {
         // The stored 406 includes the 4 bytes of a non-unique index; the size that is logged and
         // held against the limit is 402 without them. On a page of 1024 bytes the limit is 337.
         C.Definitions[1] = MakeIndex("ByNotes", {Notes}, false, 406);
         C.Header.RootPages[1] = 2;
       },
       VORLEX_HEADERCORRUPT,
       {"Invalid key size of 402 for index ByNotes"},
       {"Invalid key size of 402 for index ByNotes, error fixed and index removed"},
       true,
       [](const TIndexCatalog& C) {
         EXPECT_EQ(C.GetIndexCount(), 1);
         EXPECT_EQ(C.Definitions[1].Name, "ByID");  // moved down with its root
         EXPECT_EQ(C.GetRootPageNumber(1), 3);
       }},
      {"a primary key too large",
       [](TIndexCatalog& C) { C.Definitions[0] = MakeIndex("", {Notes}, true, 402); },
       VORLEX_HEADERCORRUPT,
       {"Invalid key size of 402 for index "},
       {"Invalid key size of 402 for index , error fixed and index removed"},
       true,
       [](const TIndexCatalog& C) {
         // Slot 0 is not vacated as a secondary's would be: the automatic index takes the place of
         // the oversized primary, the root is dropped and both secondaries stay.
         EXPECT_TRUE(C.GetAutoPrimaryIndex());
         EXPECT_EQ(C.GetRootPageNumber(0), 0);
         EXPECT_EQ(C.GetIndexCount(), 2);
       }},
      {"stored key size differs (not checked on open)",
       [](TIndexCatalog& C) { C.Definitions[2].KeySize = 9; },
       0,
       {"Invalid key size of 9 for index ByID"},
       {"Invalid key size of 9 for index ByID, error fixed"},
       true,
       [](const TIndexCatalog& C) { EXPECT_EQ(C.Definitions[2].KeySize, 5); }},
      {"a removal mark left in the stored definition (only a repair's own marks count)",
       [](TIndexCatalog& C) { C.Definitions[1].RemoveMark = 1; },
       0,
       {},
       {},
       true,
       [](const TIndexCatalog& C) {
         // If the stored mark were obeyed, ByName would be deleted despite its sound definition.
         // The repair keeps the index and resets the mark to 0.
         EXPECT_EQ(C.GetIndexCount(), 2);
         EXPECT_EQ(C.Definitions[1].Name, "ByName");
         EXPECT_EQ(C.Definitions[1].RemoveMark, 0);
       }},
      {"field count differs from the list",
       [](TIndexCatalog& C) { C.Definitions[1].FieldCount = 2; },
       0,
       {"Invalid key field count of 2 for index ByName"},
       {"Invalid key field count of 2 for index ByName, error fixed"}},
      {"field count 0",
       [](TIndexCatalog& C) { C.Definitions[1].FieldCount = 0; },
       VORLEX_HEADERCORRUPT,
       {"Invalid key field count of 0 for index ByName"},
       {"Invalid key field count of 0 for index ByName, error fixed"}},
      {"root page past the pages",
       [](TIndexCatalog& C) { C.Header.RootPages[1] = 7; },
       VORLEX_HEADERCORRUPT,
       {"Invalid root page pointer for index ByName"},
       {"Invalid root page pointer for index ByName, error fixed"},
       false},
      {"negative data root page",
       [](TIndexCatalog& C) { C.Header.DataRootPages[2] = -1; },
       VORLEX_HEADERCORRUPT,
       {"Invalid data root page pointer for index ByID"},
       {"Invalid data root page pointer for index ByID, error fixed"},
       false},
      {"full-text slot all zeros",
       [](TIndexCatalog& C) {
         // The data root is zeroed as well, which leaves the slot without definition or pages. The
         // log lines end in an empty name because they name the index as it was found, before "Sys
         // Text" is put back.
         C.Definitions[31] = {};
         C.Header.DataRootPages[31] = 0;
       },
       VORLEX_HEADERCORRUPT,
       {"Invalid index definition for index "},
       {"Invalid index definition for index , error fixed"},
       true,
       [](const TIndexCatalog& C) {
         const TIndexDefinition& T = C.Definitions[31];
         EXPECT_EQ(T.Name, "Sys Text");
         EXPECT_EQ(T.KeySize, 68);
         EXPECT_EQ(T.Compression, 3);
         EXPECT_EQ(T.NoKeyStatistics, 1);
       }},
      {"full-text over a field that does not exist",
       [](TIndexCatalog& C) { C.Definitions[31].FieldNumbers[1] = 9; },
       VORLEX_HEADERCORRUPT,
       {"Invalid field number 9 in index Sys Text",
        "Invalid key field count of 2 for index Sys Text"},
       {"Invalid field number 9 in index Sys Text, error fixed and field removed from index",
        "Invalid key field count of 2 for index Sys Text, error fixed"}},
      {"full-text over an integer (the repair only asks that fields exist)",
       [](TIndexCatalog& C) { C.Definitions[31].FieldNumbers[1] = ID; },
       VORLEX_HEADERCORRUPT,
       {},
       {},
       false},
      {"full-text with key counts",
       [](TIndexCatalog& C) { C.Definitions[31].NoKeyStatistics = 0; },
       VORLEX_HEADERCORRUPT,
       {"Invalid index definition for index Sys Text"},
       {"Invalid index definition for index Sys Text, error fixed"}},
  };
}

// The check, the report and the repair all start from the same damage. The last two get copies,
// since a repair rewrites the catalog it is given and would hide the damage from whatever ran
// after it.
TEST(IndexHeaderCheckTest, CheckReportAndRepair) {
  for (const Case& C : Cases()) {
    SCOPED_TRACE(C.What);
    TIndexCatalog Damaged = SoundCatalog();
    C.Damage(Damaged);
    EXPECT_EQ(CheckIndexHeader(Damaged, TestTableInfo()), C.CheckCode);

    TIndexCatalog Reported = Damaged;
    EXPECT_EQ(RepairLines(Reported, true), C.Report);
    EXPECT_EQ(Reported.Definitions, Damaged.Definitions);  // a report changes nothing
    EXPECT_EQ(Reported.Header.SecondaryIndexCount, Damaged.Header.SecondaryIndexCount);
    EXPECT_FALSE(Reported.IndexesModified);

    TIndexCatalog Repaired = Damaged;
    // A lower version is planted so that the 6 found afterwards must come from the repair. The
    // sound row passes here too: a repair that logs nothing still sets the version and both
    // modified marks.
    Repaired.Header.VersionNum = 5;
    EXPECT_EQ(RepairLines(Repaired, false), C.Repair);
    EXPECT_EQ(Repaired.Header.VersionNum, 6);
    EXPECT_TRUE(Repaired.IsHeaderModified());
    EXPECT_TRUE(Repaired.IndexesModified);
    EXPECT_EQ(CheckIndexHeader(Repaired, TestTableInfo()) == 0, C.SoundAfterRepair);
    if (C.After) C.After(Repaired);
    // A second pass finds what only the table repair can mend, and nothing else.
    if (C.SoundAfterRepair) {
      EXPECT_EQ(RepairLines(Repaired, true), Lines{});
    }
  }
}

TEST(IndexHeaderCheckTest, KeySizeLimitIsAThirdOfThePageAndAtMost4106) {
  // One field whose key part makes the counted size exactly the limit, and
  // one byte more.
  for (const int PageSize : {1024, 4096, 16384}) {
    // This gives 337 for 1024 and 1361 for 4096. For 16384 a third would be 5457, so the cap of
    // 4106 applies.
    const int Limit = std::min(4106, (PageSize - 13) / 3);
    for (const int Counted : {Limit, Limit + 1}) {
      SCOPED_TRACE(std::to_string(PageSize) + " " + std::to_string(Counted));
      TIndexTableInfo Table = TestTableInfo(PageSize);
      // A field takes one byte more in the key than its length, so a length of Counted - 1 counts
      // as exactly Counted. The index below refers to this field as number 6.
      Table.Fields.push_back({"Big", 9, 0, Counted - 1});
      TIndexCatalog C = SoundCatalog();
      // The 4 bytes added for a non-unique index are not held against the limit: with 1024-byte
      // pages a stored size of 341 still passes, because 337 is what counts.
      C.Definitions[1] = MakeIndex("ByBig", {6}, false, static_cast<std::uint16_t>(Counted + 4));
      EXPECT_EQ(CheckIndexHeader(C, Table) == 0, Counted == Limit);
    }
  }
}

// Through the file: the check raises 8961 with the table's names, and a
// repair's definitions reach the file.
class HeaderRepairFileTest : public testing::TIndexFileTest {};

// Takes a repair through a full cycle: a file with an empty slot 31 is written, opened, refused by
// the check, repaired, written again and reopened, so that the last two checks see what the file
// holds.
TEST_F(HeaderRepairFileTest, CheckRaisesAndRepairIsWritten) {
  testing::TTestFileOwner Table;
  TDataFile Data(&Table);
  CreateDataFile(Data, 1024);
  {
    // The block ends this object before a second one opens the same path, so the second starts
    // from the file's contents.
    TIndexFile Index(&Table, &Data);
    Index.FileName = PathOf("activity.idx");
    Index.CreateFile();
    Index.SetIndexDefinition(0, MakeAutoPrimaryIndex());  // slot 31 stays all zeros
    Index.WriteHeader(true);
    Index.WriteIndexes(true);
  }
  TIndexFile Index(&Table, &Data);
  Index.FileName = PathOf("activity.idx");
  Index.OpenFile();
  try {
    Index.CheckHeader();
    FAIL() << "no error";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_HEADERCORRUPT);
    EXPECT_EQ(E.ErrorTableName, "activity");
    EXPECT_EQ(E.ErrorDatabaseName, "data");
  }
  Lines Logged;
  // The single line shows that the automatic primary index is no fault in itself; the empty slot
  // 31 is what the check refused.
  EXPECT_FALSE(Index.RepairHeaderLogged(false, [&](const std::string& L) { Logged.push_back(L); }));
  EXPECT_EQ(Logged, Lines{"Invalid index definition for index , error fixed"});
  // Header and definitions are written by separate calls, and both come before the close, because
  // the checks below run on a freshly opened file.
  Index.WriteHeader(false);
  Index.WriteIndexes(false);
  Index.CloseFile();
  Index.OpenFile();
  EXPECT_NO_THROW(Index.CheckHeader());
  EXPECT_EQ(Index.GetIndexDefinition(31)->Name, "Sys Text");
}

}  // namespace
}  // namespace vorlex
