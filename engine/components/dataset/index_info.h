// What a dataset keeps of its current index: the fields the keys are made of,
// whether they compare without case, and the key's size. Read once from the
// index definition by every dataset kind that orders by an index.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

struct TIndexInfo {
  int FieldCount = 0;
  bool CaseInsensitive = false;
  std::uint16_t KeySize = 0;
  std::array<std::uint16_t, 128> FieldNumbers{};
};

// The information of Definition; empty when there is none.
inline TIndexInfo IndexInfoOf(const TIndexDefinition* Definition) {
  TIndexInfo Info;
  if (Definition == nullptr) return Info;
  Info.CaseInsensitive = Definition->CaseInsensitive != 0;
  Info.FieldCount =
      std::min<int>(Definition->FieldCount, static_cast<int>(Info.FieldNumbers.size()));
  for (int I = 0; I < Info.FieldCount; ++I)
    Info.FieldNumbers[static_cast<std::size_t>(I)] =
        static_cast<std::uint16_t>(Definition->FieldNumbers[static_cast<std::size_t>(I)]);
  Info.KeySize = Definition->KeySize;
  return Info;
}

}  // namespace vorlex
