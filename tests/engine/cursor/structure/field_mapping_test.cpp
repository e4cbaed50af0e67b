// Field lists installed on a cursor: the checks they pass, where calculated
// fields go in the record buffer, and the origin each field records.
#include "engine/cursor/structure/field_mapping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "tests/engine/cursor/structure/structure_fixture.h"

namespace vorlex {
namespace {

using testing::MakeField;
using testing::OutcomeOf;
using testing::TestNames;
using testing::TStructure;

// Takes the definition by value and returns the changed copy, so it can wrap a MakeField call
// inside an initialiser list.
TFieldDefinition Calculated(TFieldDefinition D) {
  D.Calculated = 1;
  return D;
}

// The list mixes stored and calculated fields so that the two treatments show side by side: stored
// fields keep the offsets they arrive with, and calculated ones are laid out in list order from
// the record size passed in.
TEST(FieldMappingTest, CopiesTheCheckedListAndPlacesCalculatedFieldsAfterTheRecord) {
  TStructure S;
  S.Fields = {MakeField(1, " ID ", VORLEX_TYPE_INT32, 4),
              Calculated(MakeField(2, "Total", VORLEX_TYPE_FLOAT)),
              MakeField(3, "Name", VORLEX_TYPE_ZSTRING, 10),
              Calculated(MakeField(4, "Label", VORLEX_TYPE_ZSTRING, 20))};
  // Offsets are set by hand. The integer takes bytes 25 to 29 and the string's 11 bytes plus its
  // null flag end at 42. The record size of 48 lies beyond that, so a result of 48 must come from
  // the argument and not from the last stored field.
  S.Fields[0].Offset = 25;
  S.Fields[2].Offset = 30;
  const TLogicalFieldList List = SetFieldMapping(TestNames, S.FieldList(), 48);

  ASSERT_EQ(List.Definitions.size(), 4u);
  EXPECT_EQ(S.Fields[0].Name, "ID") << "the given list is normalised in place";
  EXPECT_EQ(List.Definitions[0]->Name, "ID");
  EXPECT_EQ(List.Definitions[0]->Size, 0);
  EXPECT_EQ(List.Definitions[0]->Offset, 25) << "stored fields keep their offsets";
  EXPECT_EQ(List.Definitions[2]->Offset, 30);
  EXPECT_EQ(List.Definitions[1]->Offset, 48) << "after the record size given";
  // Total takes 8 bytes and a null-flag byte, 48 + 9 = 57. Label then takes 21 + 1 = 22 bytes,
  // which brings the record size to 79.
  EXPECT_EQ(List.Definitions[3]->Offset, 48 + 9);
  EXPECT_EQ(List.Placement.RecordSize, 57 + 22);
  EXPECT_TRUE(List.Placement.HasCalculatedFields);
  EXPECT_NE(List.Definitions[1].get(), &S.Fields[1]) << "the list holds copies";
}

// Code 0 stands for a list that was accepted. The three cases sit on both sides of the field limit
// and just past the 16-bit buffer limit.
TEST(FieldMappingTest, RefusedListsReturnNothing) {
  struct Case {
    const char* What;
    std::size_t Count;
    std::uint16_t RecordSize;
    int Code;
  };
  // In the last case two calculated integers take 5 bytes each, so 65526 + 10 = 65536, one more
  // than a 16-bit size can hold. The 1025 fields would need just 100 + 5125 bytes, so that refusal
  // comes from the count.
  const std::vector<Case> Cases = {
      {"1024 fields", 1024, 100, 0},
      {"1025 fields", 1025, 100, VORLEX_FLDLIMIT},
      {"a buffer past 16 bits", 2, 65526, VORLEX_RECTOOBIG},
  };
  for (const Case& C : Cases) {
    TStructure S;
    // Numbers and names are distinct, which keeps the duplicate checks from refusing a list before
    // its limit is reached.
    for (std::size_t i = 1; i <= C.Count; ++i)
      S.Fields.push_back(Calculated(
          MakeField(static_cast<std::uint16_t>(i), "F" + std::to_string(i), VORLEX_TYPE_INT32)));
    EXPECT_EQ(OutcomeOf([&] { SetFieldMapping(TestNames, S.FieldList(), C.RecordSize); }).Code,
              C.Code)
        << C.What;
  }
  TStructure Bad;
  // The numbers differ and the names match once case is ignored, so the refusal can come from the
  // name alone.
  Bad.Fields = {MakeField(1, "A", VORLEX_TYPE_INT32), MakeField(2, "a", VORLEX_TYPE_INT32)};
  EXPECT_EQ(OutcomeOf([&] { SetFieldMapping(TestNames, Bad.FieldList(), 40); }).Code,
            VORLEX_INVALIDFIELDNAME);
}

// Unlike SetFieldMapping, this call returns just the placement and writes offsets and origins into
// the caller's own definitions.
TEST(FieldMappingTest, DefaultMappingRecordsOrigins) {
  TStructure S;
  S.Fields = {MakeField(1, "ID", VORLEX_TYPE_INT32),
              Calculated(MakeField(4, std::string(60, 'C'), VORLEX_TYPE_INT32))};
  // The calculated field therefore needs 4 + 1 bytes after the record of 32, giving the size of 37
  // expected below.
  S.Fields[0].PhysicalSize = S.Fields[1].PhysicalSize = 4;
  // The path is 6 + 120 + 1 = 127 characters long, so the cut to 100 loses its closing slash as
  // well.
  const std::string LongPath = "/data/" + std::string(120, 'd') + "/";
  const TFieldPlacement Placement =
      SetDefaultFieldMapping(TestNames, S.FieldList(), 32, std::string(50, 'T'), LongPath);
  EXPECT_EQ(Placement.RecordSize, 37);
  EXPECT_TRUE(Placement.HasCalculatedFields);
  EXPECT_EQ(S.Fields[1].Offset, 32);
  EXPECT_EQ(S.Fields[0].OriginName, std::string(50, 'T') + ".ID");
  // Table name, dot and field name make 50 + 1 + 60 = 111 characters. The cut applies to the
  // joined text, which leaves 49 of the 60 letters.
  EXPECT_EQ(S.Fields[1].OriginName,
            (std::string(50, 'T') + "." + std::string(60, 'C')).substr(0, 100));
  // The source number is the field's own number, 4, and not its position in the list, 2.
  EXPECT_EQ(S.Fields[1].SourceFieldNo, 4);
  EXPECT_EQ(S.Fields[0].OriginDatabase, LongPath.substr(0, 100));
}

// The same directory object is asked twice. Between the two questions just the session and engine
// state changes, so the different answers cannot come from the directory itself.
TEST(FieldMappingTest, OriginDatabaseIsTheNameInsideTheServerElseThePath) {
  TScopedDataEngine Engine;
  TDataSession Session(&Engine.Engine());
  TDataDirectory Memory(&Session, "Memory", "");
  Memory.DataDirectoryPath = "/srv/tables/";
  EXPECT_EQ(FieldOriginDatabase(Memory), "/srv/tables/");
  // Both the session mark and the engine flag are set before the second question, so this test
  // does not show what either gives alone.
  Session.MarkServesClient();
  Engine.Engine().SetServerEngine(true);
  EXPECT_EQ(FieldOriginDatabase(Memory), "Memory");
}

}  // namespace
}  // namespace vorlex
