// The index-building row of the side-by-side comparison:
//   index_build  AddSecondaryIndex over the float column of the seeded rows
//                (non-unique) against CREATE INDEX over the same column;
//                rows indexed per second. Each pass drops the index again
//                outside the timing, so every pass builds it from nothing.
// Adding an index needs the table alone: the row closes the other rows'
// cursors first and its own at its end.
#include <cstdint>
#include <string>

#include "bench/engine/cursor/sidebyside/seeded_tables.h"
#include "bench/engine/cursor/sidebyside/side_by_side.h"
#include "engine/cursor/tableops/table_operations.h"

namespace vorlex::sidebyside {
namespace {

constexpr const char* BuiltIndexName = "ByAmount";

void EngineIndexBuild(benchmark::State& State) {
  const std::int64_t Rows = State.range(0);
  TDataCursor& Cursor = EngineSide->OpenAlone(Rows, PrimaryIndexSlot);
  for (auto _ : State) {
    TIndexDefinition Index;
    Index.Name = BuiltIndexName;
    Index.FieldCount = 1;
    Index.FieldNumbers[0] = static_cast<std::int16_t>(fAmount);
    TIndexManagement(Cursor).AddSecondaryIndex(Index, {});
    State.PauseTiming();
    TIndexManagement(Cursor).DeleteIndex(BuiltIndexName);
    State.ResumeTiming();
  }
  EngineSide->CloseCursors();
  State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations()) * Rows);
}

void LiteIndexBuild(benchmark::State& State) {
  const std::int64_t Rows = State.range(0);
  sqlite3* Db = LiteSide->Db(Rows);
  for (auto _ : State) {
    if (sqlite3_exec(Db, "CREATE INDEX byamount ON t(amount)", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
      State.SkipWithError("CREATE INDEX failed");
    State.PauseTiming();
    TLiteSide::Exec(Db, "DROP INDEX byamount");
    State.ResumeTiming();
  }
  State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations()) * Rows);
}

const TMoreRows IndexBuildRows{{"index_build", EngineIndexBuild, LiteIndexBuild}};

}  // namespace
}  // namespace vorlex::sidebyside
