// The table's data, index and BLOB update stamps a cursor has taken over:
// a stamp of the table that differs from the one seen tells the cursor that
// another user changed the table since.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorlex {

class TDataTable;

// The three stamps, in the order they are compared.
enum class TStampKind : std::uint8_t { Data, Index, Blob };

class TUpdateStamps {
 public:
  // Takes over Table's three current stamps as seen.
  void Synch(TDataTable& Table);
  // True when any of Table's stamps differs from the seen one (compared in
  // the order data, index, BLOB).
  bool Differ(TDataTable& Table) const;

  std::int32_t Get(TStampKind Kind) const { return Seen[Index(Kind)]; }
  // Stores a seen stamp as it stands (Synch takes the table's own).
  void Set(TStampKind Kind, std::int32_t Value) { Seen[Index(Kind)] = Value; }

 private:
  static std::size_t Index(TStampKind Kind) { return static_cast<std::size_t>(Kind); }
  std::array<std::int32_t, 3> Seen{};
};

}  // namespace vorlex
