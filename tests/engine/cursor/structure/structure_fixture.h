// Table structures for the structure-rule tests: fields and index slots held
// by value, with the pointer lists the rules take, and the outcome of a rule
// call as its error code with the contexts the error carried.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/cursor/structure/structure_errors.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/types/field_types.h"
#include "tests/support/field_definitions.h"

namespace vorlex::testing {

inline const TTableErrorNames TestNames{.DatabaseName = "Main", .TableName = "Orders"};

// What a rule call raised: code 0 when nothing.
struct TOutcome {
  int Code = 0;
  std::string Database, Table, Field, Index;
};

inline TOutcome OutcomeOf(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const EVORLEXEngineError& E) {
    return {E.ErrorCode, E.ErrorDatabaseName, E.ErrorTableName, E.ErrorFieldName, E.ErrorIndexName};
  }
  return {};
}

// A column numbered FieldNo (the rules under test check the numbers).
inline TFieldDefinition MakeField(std::uint16_t FieldNo, const std::string& Name,
                                  std::uint8_t DataType, std::uint16_t Size = 0,
                                  std::uint8_t SubType = 0) {
  TFieldDefinition D = MakeColumn(Name, DataType, Size, SubType);
  D.FieldNo = FieldNo;
  return D;
}

inline TIndexDefinition MakeIndex(const std::string& Name,
                                  std::initializer_list<std::int16_t> Numbers,
                                  bool Unique = false) {
  TIndexDefinition D;
  D.Name = Name;
  D.Unique = Unique ? 1 : 0;
  std::size_t i = 0;
  for (const std::int16_t Number : Numbers) D.FieldNumbers[i++] = Number;
  return D;
}

// A structure under test. Fields and Indexes may be changed freely before
// FieldList() and Slots() are taken.
struct TStructure {
  std::vector<TFieldDefinition> Fields;
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  std::vector<TFieldDefinition*> FieldPointers;
  std::array<TIndexDefinition*, IndexSlotCount> IndexPointers{};

  TFieldList FieldList() {
    FieldPointers.clear();
    for (TFieldDefinition& D : Fields) FieldPointers.push_back(&D);
    return FieldPointers;
  }
  // Slots 0 to IndexCount and 31; the others stay null (the rules must not
  // read them).
  TIndexSlots Slots(int IndexCount) {
    IndexPointers.fill(nullptr);
    for (int i = 0; i <= IndexCount && i < IndexSlotCount; ++i)
      IndexPointers[static_cast<std::size_t>(i)] = &Indexes[static_cast<std::size_t>(i)];
    IndexPointers[FullTextIndexSlot] = &Indexes[FullTextIndexSlot];
    return IndexPointers;
  }
};

}  // namespace vorlex::testing
