// The table's data, index and BLOB update stamps a cursor has taken over:
// a stamp of the table that differs from the one seen tells the cursor that
// another user changed the table since.
//
// Synch and Differ are in line: every step of a cursor's walk asks Differ
// once (a join three times for each row it joins), and each write takes its
// own new stamps over with Synch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/storage/table/data_table.h"

namespace vorlex {

// The three stamps, in the order they are compared.
enum class TStampKind : std::uint8_t { Data, Index, Blob };

class TUpdateStamps {
 public:
  // Takes over Table's three current stamps as seen.
  void Synch(const TDataTable& Table) {
    Seen = {Table.GetLastDataUpdateStamp(), Table.GetLastIndexUpdateStamp(),
            Table.GetLastBlobUpdateStamp()};
  }
  // True when any of Table's stamps differs from the seen one (compared in
  // the order data, index, BLOB; the first that differs answers).
  bool Differ(const TDataTable& Table) const {
    return Table.GetLastDataUpdateStamp() != Get(TStampKind::Data) ||
           Table.GetLastIndexUpdateStamp() != Get(TStampKind::Index) ||
           Table.GetLastBlobUpdateStamp() != Get(TStampKind::Blob);
  }

  std::int32_t Get(TStampKind Kind) const { return Seen[Index(Kind)]; }
  // Stores a seen stamp as it stands (Synch takes the table's own).
  void Set(TStampKind Kind, std::int32_t Value) { Seen[Index(Kind)] = Value; }

 private:
  static std::size_t Index(TStampKind Kind) { return static_cast<std::size_t>(Kind); }
  std::array<std::int32_t, 3> Seen{};
};

}  // namespace vorlex
