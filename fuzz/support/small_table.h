// The small table the filter targets work on: the hostile-input suite's
// table (ints, a string, a memo, a float, a date, a 64-bit number, two
// secondary indexes) with a few records, made once in the scratch directory
// and kept open on one cursor for the whole run.
#pragma once

#include <iterator>
#include <memory>
#include <vector>

#include "fuzz/support/fuzz_harness.h"
#include "tests/engine/faults/hostile/hostile_table.h"

namespace vorlex::fuzz {

inline constexpr std::int32_t SmallTableRecords = 40;

// Valid filters over the small table, the seeds of the filter targets.
inline std::vector<const char*> FilterTexts() {
  std::vector<const char*> Out(std::begin(hostile::HostileConditions),
                               std::end(hostile::HostileConditions));
  for (const char* More : {"Notes LIKE '%x%'", "Day = DATE '2000-01-01' OR Day > CURRENT_DATE",
                           "Name = 'n1v0' OR Name = 'N2V0'",
                           "IF(Code > 3 THEN Name ELSE 'x') = 'x'", "Code BETWEEN 3 AND 9",
                           "Price = 1.25E1 OR CAST(Price AS INTEGER) = 2", "Name || 'x' = 'n1v0x'"})
    Out.push_back(More);
  return Out;
}

class TSmallTable {
 public:
  TSmallTable() {
    {
      hostile::THostileWorld Maker(Scratch());
      hostile::MakeHostileTable(Maker.Database(), SmallTableRecords);
    }
    FWorld = std::make_unique<hostile::THostileWorld>(Scratch());
    FCursor = faults::OpenFaultCursor(FWorld->Database(), hostile::HostileTable);
  }
  ~TSmallTable() {
    FCursor.reset();
    FWorld.reset();
  }
  TSmallTable(const TSmallTable&) = delete;
  TSmallTable& operator=(const TSmallTable&) = delete;

  TDataCursor& Cursor() { return *FCursor; }
  TDataDirectory& Database() { return FWorld->Database(); }

  // Reads every record the active filters let through, forwards then
  // backwards; more records than the table holds is a fault.
  void Walk() {
    auto Buffer = faults::BufferOf(*FCursor);
    int Count = 0;
    FCursor->SetToBegin();
    while (FCursor->GetNextRecord(Buffer.data()) == 0)
      if (++Count > SmallTableRecords) Fault("a filter let through more records than there are");
    FCursor->SetToEnd();
    while (FCursor->GetPriorRecord(Buffer.data()) == 0 && --Count >= 0) {
    }
  }

 private:
  std::unique_ptr<hostile::THostileWorld> FWorld;
  std::unique_ptr<TDataCursor> FCursor;
};

}  // namespace vorlex::fuzz
