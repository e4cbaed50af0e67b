// TTableDefinitions: the table a CREATE TABLE, ALTER TABLE or CREATE INDEX
// builds in its preparation for its execution to create, rewrite or index:
// field definitions numbered from 1 and the index definition slots (0 the
// primary index, 1 to 30 the secondary indexes, 31 the full-text index).
// Each query's TPreparedQuery holds one; the slots stay empty until a
// definition statement's preparation resets them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorlex {

struct TFieldDefinition;
struct TIndexDefinition;

// Field definitions a statement may build.
inline constexpr int MaxQueryFieldDefinitions = 1024;
// Index definition slots: 0 primary, 1 to 30 secondary, 31 full text.
inline constexpr int QueryIndexDefinitionSlots = 32;

class TTableDefinitions {
 public:
  using TFields = std::vector<std::unique_ptr<TFieldDefinition>>;
  using TIndexes = std::array<std::unique_ptr<TIndexDefinition>, QueryIndexDefinitionSlots>;

  TTableDefinitions();
  ~TTableDefinitions();
  TTableDefinitions(const TTableDefinitions&) = delete;
  TTableDefinitions& operator=(const TTableDefinitions&) = delete;

  // Frees every definition (the fields last to first) and gives each index
  // slot an empty definition.
  void Reset();

  TFields& Fields() { return FFields; }
  TIndexes& Indexes() { return FIndexes; }
  std::uint8_t GetSecondaryIndexCount() const { return FSecondaryIndexCount; }
  void SetSecondaryIndexCount(std::uint8_t Count) { FSecondaryIndexCount = Count; }

 private:
  TFields FFields;
  TIndexes FIndexes;
  std::uint8_t FSecondaryIndexCount = 0;
};

}  // namespace vorlex
