// The open-time checks of a data file header and the report and repair of
// each fault with its exact log line, as one table of cases on a small valid
// table: ID (integer), Memo (BLOB), Name (string of 20), three 64-byte slots.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/datafile/data_header_check.h"
#include "tests/support/field_definitions.h"

namespace vorlex {
namespace {

using testing::MakeField;

// A table as the checks see it: the header, the definitions and a file length given as a plain
// number, with no file behind them. A case can therefore lengthen or cut the "file" by arithmetic,
// and a copy of the struct is a fully independent table to damage or repair.
struct Table {
  TDataHeader Header;
  std::vector<TFieldDefinition> Fields;
  std::int64_t FileSize = 0;
};

// 512 bytes of header and 768 for each of the three definitions give 2816, the position where the
// first slot starts. The figure is tied to three fields, so a case that added or removed one would
// need its own length.
constexpr std::int64_t HeaderBytes = 512 + 3 * 768;

// Builds the undamaged starting point of the tests. Its numbers depend on each other: the offsets
// follow from the physical sizes, the slot size from the last offset, and the file length from the
// slot size. Changing one of them alone turns the table into a faulty one and adds unexpected
// lines to every case.
Table ValidTable() {
  Table T;
  // The first field starts at 25, and each one takes its physical size plus one byte: ID 25 + 4 +
  // 1 = 30, Memo 30 + 8 + 1 = 39. A string's physical size is one more than its length, here 21
  // for 20.
  T.Fields = {MakeField(1, "ID", 6, 0, 0, 4, 25), MakeField(2, "Memo", 3, 22, 0, 8, 30),
              MakeField(3, "Name", 1, 0, 20, 21, 39)};
  T.Header.VersionNum = 6;
  T.Header.FieldCount = 3;
  T.Header.BlobFieldCount = 1;
  // The sum is rounded up to a multiple of 8, which turns 61 into 64.
  T.Header.RecordSize = 64;  // 25 + 5 + 9 + 22 = 61
  // Slots are numbered from 1 and this is the number after the last one, so three slots give 4 and
  // an empty table gives 1.
  T.Header.NextBufferNumber = 4;
  // Any slot from 1 to 3 would be valid here. It is deliberately not 0, so that the tests can see
  // a repair reset it.
  T.Header.FreeChainHead = 2;
  T.Header.LocaleID = 1033;
  T.FileSize = HeaderBytes + 3 * 64;
  return T;
}

const TDataHeaderCheckHooks Hooks = {
    [](std::int32_t Locale) { return Locale == 1033; },
    [](const std::string& Text, std::uint16_t) { return Text != "bad"; }};

// One row of the table of cases. The same damage goes through the check, the report and the
// repair, each on its own copy, so a row holds what is expected of all three.
struct RepairCase {
  const char* Name;
  std::function<void(Table&)> Damage;
  std::uint16_t CheckError;
  // Both lists are compared whole, so the order of the lines and the absence of further ones count
  // as much as their wording. A fault that upsets later calculations must list its consequences
  // too.
  std::vector<std::string> ReportLines;
  std::vector<std::string> RepairLines;
  std::function<void(const Table&)> Verify;  // after the repair
  // False when the repair has to leave a fault behind. The final check of the mended table is then
  // skipped, because it could not be expected to pass.
  bool Fixable = true;
  // The file length the repair must ask for, or -1 when nothing is to be cut. Rows that leave out
  // the last two members get a fixable fault and no cut.
  std::int64_t TruncateTo = -1;
};

std::vector<RepairCase> Cases() {
  const std::string R = " in table header";
  // These endings suit only messages that finish with the words "table header". Lines with a size
  // in brackets after them, and lines for faults that cannot be fixed, are written out in full.
  const std::string F = " in table header, error fixed";
  return {
      {"blank name",
       [](Table& T) { T.Fields[1].Name = ""; },
       VORLEX_HEADERCORRUPT,
       {"Invalid field name (blank) for field # 2" + R},
       {"Invalid field name (blank) for field # 2" + F},
       [](const Table& T) { EXPECT_EQ(T.Fields[1].Name, "Repaired_Fld2"); }},
      {"name starts with a digit",
       [](Table& T) { T.Fields[2].Name = "9Name"; },
       VORLEX_HEADERCORRUPT,
       {"Invalid field name (first character) for field 9Name" + R},
       {"Invalid field name (first character) for field 9Name" + F},
       [](const Table& T) { EXPECT_EQ(T.Fields[2].Name, "_9Name"); }},
      {"name too long",
       [](Table& T) { T.Fields[0].Name = std::string(61, 'N'); },
       VORLEX_HEADERCORRUPT,
       {"Invalid field name (too long) for field " + std::string(61, 'N') + R},
       {"Invalid field name (too long) for field " + std::string(61, 'N') + F},
       [](const Table& T) { EXPECT_EQ(T.Fields[0].Name, std::string(60, 'N')); }},
      {"duplicate name ignoring case and blanks",
       [](Table& T) { T.Fields[2].Name = "id "; },
       VORLEX_HEADERCORRUPT,
       // Only the name that equals the other one trimmed is reported.
       {"Invalid field name (duplicate) for field ID" + R},
       {"Invalid field name (duplicate) for field ID" + F},
       [](const Table& T) {
         // The repair changes the field that was reported, not the one whose damage caused the
         // clash. "id " keeps its spelling and its blank, since renaming the other field is enough
         // to make the two differ.
         EXPECT_EQ(T.Fields[0].Name, "_1ID");
         EXPECT_EQ(T.Fields[2].Name, "id ");
       }},
      {"duplicate field number",
       [](Table& T) { T.Fields[2].FieldNo = 1; },
       VORLEX_HEADERCORRUPT,
       {"Invalid field number for field Name" + R},
       {"Invalid field number for field Name" + F},
       [](const Table& T) { EXPECT_EQ(T.Fields[2].FieldNo, 3); }},
      {"unknown data type",
       [](Table& T) { T.Fields[0].DataType = 0; },
       VORLEX_HEADERCORRUPT,
       // The type takes no room, so the later offsets move (the slot size
       // happens to stay 64).
       {"Invalid field data type (Unknown) for field ID" + R,
        "Invalid field offset for field Memo" + R, "Invalid field offset for field Name" + R},
       {"Invalid field data type (Unknown) for field ID in table header, error cannot be fixed",
        "Invalid field offset for field Memo" + F, "Invalid field offset for field Name" + F},
       [](const Table& T) {
         // With no room for ID's value, Memo belongs at 25 + 0 + 1 = 26 and Name at 26 + 8 + 1 =
         // 35. The end is 35 + 22 = 57, which also rounds up to 64, so no record length line is
         // expected.
         EXPECT_EQ(T.Fields[1].Offset, 26);
         EXPECT_EQ(T.Fields[2].Offset, 35);
       },
       false},
      // Calculated fields live only in a cursor's field mapping: a stored
      // one is damage, its room and offset checked as any other's.
      {"stored field marked calculated",
       [](Table& T) { T.Fields[1].Calculated = 1; },
       VORLEX_HEADERCORRUPT,
       {"Invalid field kind (calculated) for field Memo" + R},
       {"Invalid field kind (calculated) for field Memo" + F},
       [](const Table& T) {
         EXPECT_EQ(T.Fields[1].Calculated, 0);
         // The marked field still counts its 8 bytes plus one, so neither its own offset nor
         // Name's is reported. This differs from ComputeRecordLayout, which gives a calculated
         // field no room.
         EXPECT_EQ(T.Fields[1].Offset, 30);
       }},
      {"stored calculated field far past the record",
       [](Table& T) {
         T.Fields[2].Calculated = 1;
         // Far beyond the 64-byte slot. The calculated mark must not excuse the field from the
         // offset check, so two lines are expected for the one field.
         T.Fields[2].Offset = 0x7000;
       },
       VORLEX_HEADERCORRUPT,
       {"Invalid field kind (calculated) for field Name" + R,
        "Invalid field offset for field Name" + R},
       {"Invalid field kind (calculated) for field Name" + F,
        "Invalid field offset for field Name" + F},
       [](const Table& T) {
         EXPECT_EQ(T.Fields[2].Calculated, 0);
         EXPECT_EQ(T.Fields[2].Offset, 39);
       }},
      {"string longer than 512",
       [](Table& T) { T.Fields[2].Size = 600; },
       VORLEX_HEADERCORRUPT,
       // Slots of 648 bytes (report) or 560 (repair) leave no whole slot.
       {"Invalid field length for field Name in table header (600)",
        "Invalid physical record length in table header",
        "Physical records not aligned on even record size boundaries",
        "Physical record count not correct", "Invalid next free record pointer"},
       {"Invalid field length for field Name in table header (600), error fixed",
        "Invalid physical record length in table header, error fixed",
        "Physical records not aligned on even record size boundaries, error fixed",
        "Physical record count not correct, error fixed",
        "Invalid next free record pointer, error fixed"},
       [](const Table& T) {
         EXPECT_EQ(T.Fields[2].Size, 512);
         EXPECT_EQ(T.Fields[2].PhysicalSize, 513);
         // Reporting keeps the size of 600: 39 + 601 + 1 = 641, rounded to 648. Repairing first
         // cuts it to 512: 39 + 513 + 1 = 553, rounded to 560. Later steps work with the mended
         // size, which is why the two runs reach different slot sizes.
         EXPECT_EQ(T.Header.RecordSize, 560);
         // The file has only 192 bytes of slots, less than one slot of 560. No slot is left, the
         // next number falls back to 1, the chain head 2 becomes invalid and the file is to be cut
         // to its header and definitions.
         EXPECT_EQ(T.Header.NextBufferNumber, 1);
       },
       true,
       HeaderBytes},
      {"string of size 0",
       [](Table& T) { T.Fields[2].Size = 0; },
       VORLEX_HEADERCORRUPT,
       {"Invalid field length for field Name in table header (0)",
        "Invalid physical record length in table header", "Physical record count not correct"},
       {"Invalid field length for field Name in table header (0), error cannot be fixed",
        "Invalid physical record length in table header, error fixed",
        "Physical record count not correct, error fixed"},
       nullptr,
       false},
      {"size on an integer field",
       [](Table& T) { T.Fields[0].Size = 4; },
       VORLEX_HEADERCORRUPT,
       {"Invalid field length for field ID" + R},
       {"Invalid field length for field ID" + F},
       [](const Table& T) { EXPECT_EQ(T.Fields[0].Size, 0); }},
      {"invalid default, minimum and maximum",
       [](Table& T) {
         T.Fields[0].DefaultValue = "bad";
         T.Fields[0].MinValue = "bad";
         T.Fields[0].MaxValue = "bad";
       },
       VORLEX_HEADERCORRUPT,
       {"Invalid default value for field ID" + R, "Invalid minimum value for field ID" + R,
        "Invalid maximum value for field ID" + R},
       {"Invalid default value for field ID" + F, "Invalid minimum value for field ID" + F,
        "Invalid maximum value for field ID" + F},
       [](const Table& T) {
         EXPECT_EQ(T.Fields[0].DefaultValue, "");
         EXPECT_EQ(T.Fields[0].MinValue, "");
         EXPECT_EQ(T.Fields[0].MaxValue, "");
       }},
      {"decimals on an integer field",
       [](Table& T) { T.Fields[0].Decimals = 2; },
       VORLEX_HEADERCORRUPT,
       {"Invalid field decimals for field ID" + R},
       {"Invalid field decimals for field ID" + F},
       [](const Table& T) { EXPECT_EQ(T.Fields[0].Decimals, 0); }},
      {"wrong offset",
       [](Table& T) { T.Fields[1].Offset = 31; },
       VORLEX_HEADERCORRUPT,
       {"Invalid field offset for field Memo" + R},
       {"Invalid field offset for field Memo" + F},
       [](const Table& T) { EXPECT_EQ(T.Fields[1].Offset, 30); }},
      {"wrong record size",
       [](Table& T) { T.Header.RecordSize = 0; },
       VORLEX_HEADERCORRUPT,
       {"Invalid physical record length in table header"},
       {"Invalid physical record length in table header, error fixed"},
       [](const Table& T) { EXPECT_EQ(T.Header.RecordSize, 64); }},
      {"half a record left by a crash",
       [](Table& T) {
         // Half of a 64-byte slot is added, and the next number counts it as a fourth slot. Only
         // whole slots are kept, 224 / 64 = 3, so the number returns to 4 and the cut removes the
         // 32 extra bytes.
         T.FileSize += 32;
         T.Header.NextBufferNumber = 5;
       },
       VORLEX_HEADERCORRUPT,
       {"Physical records not aligned on even record size boundaries",
        "Physical record count not correct"},
       {"Physical records not aligned on even record size boundaries, error fixed",
        "Physical record count not correct, error fixed"},
       [](const Table& T) { EXPECT_EQ(T.Header.NextBufferNumber, 4); },
       true,
       HeaderBytes + 3 * 64},
      {"free chain head past the slots",
       [](Table& T) { T.Header.FreeChainHead = 4; },
       VORLEX_HEADERCORRUPT,
       {"Invalid next free record pointer"},
       {"Invalid next free record pointer, error fixed"},
       nullptr},
      {"negative free chain head",
       [](Table& T) { T.Header.FreeChainHead = -1; },
       VORLEX_HEADERCORRUPT,
       {"Invalid next free record pointer"},
       {"Invalid next free record pointer, error fixed"},
       nullptr},
      {"wrong BLOB field count",
       [](Table& T) { T.Header.BlobFieldCount = 2; },
       VORLEX_HEADERCORRUPT,
       {"Invalid BLOB field count in table header"},
       {"Invalid BLOB field count in table header, error fixed"},
       [](const Table& T) { EXPECT_EQ(T.Header.BlobFieldCount, 1); }},
      {"unknown locale is no header fault",
       [](Table& T) { T.Header.LocaleID = 7777; },
       VORLEX_CANNOTLOADLDDRV,
       {},
       {},
       nullptr},
  };
}

// A sound table must give no line and no cut, yet the repair is not without effect: the valid
// chain head 2 becomes 0, silently. A caller therefore cannot take a clean result to mean that the
// header is unchanged.
TEST(DataHeaderCheck, ValidTablePassesAndCleanRepairStillResetsTheChain) {
  Table T = ValidTable();
  EXPECT_EQ(CheckDataHeader(T.Header, T.Fields, T.FileSize, Hooks), 0);
  std::vector<std::string> Lines;
  T.Header.VersionNum = 6;
  const auto Result = RepairDataHeader(
      T.Header, T.Fields, T.FileSize, false, [&](const std::string& L) { Lines.push_back(L); },
      Hooks);
  EXPECT_TRUE(Result.Clean);
  EXPECT_TRUE(Lines.empty());
  EXPECT_EQ(Result.TruncateTo, -1);
  EXPECT_EQ(T.Header.FreeChainHead, 0);  // the repair of the records rebuilds it
}

// The shortest valid file ends right after the definitions. One byte less, 2815 for three fields,
// and the last definition is incomplete, which is a corrupt header even though the counters agree
// with an empty table.
TEST(DataHeaderCheck, EmptyTableAndShortFile) {
  Table T = ValidTable();
  T.FileSize = HeaderBytes;
  T.Header.NextBufferNumber = 1;
  T.Header.FreeChainHead = 0;
  EXPECT_EQ(CheckDataHeader(T.Header, T.Fields, T.FileSize, Hooks), 0);
  T.FileSize = HeaderBytes - 1;  // definitions cut off
  EXPECT_EQ(CheckDataHeader(T.Header, T.Fields, T.FileSize, Hooks), VORLEX_HEADERCORRUPT);
}

TEST(DataHeaderCheck, EachFaultIsCheckedReportedAndRepaired) {
  for (const RepairCase& C : Cases()) {
    SCOPED_TRACE(C.Name);
    Table Damaged = ValidTable();
    C.Damage(Damaged);

    // A fresh copy for each of the three runs, so that what one call changes cannot hide or cause
    // a fault in the next.
    Table Checked = Damaged;
    EXPECT_EQ(CheckDataHeader(Checked.Header, Checked.Fields, Checked.FileSize, Hooks),
              C.CheckError);

    // A report lists the faults and changes nothing.
    Table Reported = Damaged;
    std::vector<std::string> Lines;
    auto Log = [&](const std::string& L) { Lines.push_back(L); };
    auto Result =
        RepairDataHeader(Reported.Header, Reported.Fields, Reported.FileSize, true, Log, Hooks);
    EXPECT_EQ(Lines, C.ReportLines);
    EXPECT_EQ(Result.Clean, C.ReportLines.empty());
    // A report never asks for a cut, even in the rows where the repair of the same damage does.
    EXPECT_EQ(Result.TruncateTo, -1);
    EXPECT_EQ(Reported.Header.FreeChainHead, Damaged.Header.FreeChainHead);
    EXPECT_EQ(Reported.Fields[0].Name, Damaged.Fields[0].Name);
    EXPECT_EQ(Reported.Header.RecordSize, Damaged.Header.RecordSize);

    // A repair mends what it can; the mended table then passes the checks.
    Table Repaired = Damaged;
    // Log appends to this same vector, so without clearing it the repair's lines would follow
    // those of the report.
    Lines.clear();
    Result =
        RepairDataHeader(Repaired.Header, Repaired.Fields, Repaired.FileSize, false, Log, Hooks);
    EXPECT_EQ(Lines, C.RepairLines);
    EXPECT_EQ(Result.TruncateTo, C.TruncateTo);
    EXPECT_EQ(Repaired.Header.VersionNum, 6);
    // Holds for every row, whatever the head was before. The two rows about a bad chain head rely
    // on this line and need no Verify of their own.
    EXPECT_EQ(Repaired.Header.FreeChainHead, 0);
    // Rows without a check of their own pass nullptr, and calling an empty std::function would
    // throw.
    if (C.Verify) C.Verify(Repaired);
    if (C.Fixable) {
      // The repair only returns the length to cut to; this test has no file to cut. The check is
      // therefore given the length the file would have afterwards, such as 3008 instead of 3040
      // for the half record.
      const std::int64_t Size = Result.TruncateTo >= 0 ? Result.TruncateTo : Repaired.FileSize;
      // A repair does not touch an unknown locale, so that row must still fail with the same error
      // afterwards.
      EXPECT_EQ(CheckDataHeader(Repaired.Header, Repaired.Fields, Size, Hooks),
                C.CheckError == VORLEX_CANNOTLOADLDDRV ? VORLEX_CANNOTLOADLDDRV : 0);
    }
  }
}

}  // namespace
}  // namespace vorlex
