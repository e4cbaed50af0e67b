// Backup and restore throughput of one table of a few megabytes on disk:
// backing it up at compression level 0 (the copy alone) and 6 (the level the
// application uses), and restoring it from each backup into a second
// database. Bytes processed are the table's file bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/cache/buffered_file.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/datafile/record_buffer.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "tests/support/field_definitions.h"
#include "tests/support/fresh_engine.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

// Times backing up one table to a file and restoring it from that file. Both benchmark functions
// build their own TBackupBench before the timed loop, so creating the engine, filling the table
// and measuring its files stay outside the timing. The benchmark argument is the compression
// level, which also selects the backup file's name. The backup run writes the same file on each
// pass, while the restore run makes one backup first and then reads it repeatedly into the target
// database.
constexpr int BenchRecords = 60000;

// An engine, a source database with one filled table and its backup files,
// and an empty database to restore into.
class TBackupBench {
 public:
  TBackupBench() {
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    Source = std::make_unique<TDataDirectory>(FSession.get(), "Source", FSourcePath);
    Target = std::make_unique<TDataDirectory>(FSession.get(), "Target", FTargetPath);
    // MakeTable has to finish first: it flushes and closes the table, and the sizes are then read
    // from the files on disk.
    MakeTable();
    TableBytes = static_cast<std::int64_t>(std::filesystem::file_size(FSourcePath + "t.dat") +
                                           std::filesystem::file_size(FSourcePath + "t.idx"));
  }
  // The explicit order matters because FSession is declared last and would otherwise be destroyed
  // first, before the two directories that were built on its raw pointer. The engine goes after
  // this body, once the session is gone.
  ~TBackupBench() {
    Source.reset();
    Target.reset();
    FSession.reset();
  }
  TBackupBench(const TBackupBench&) = delete;
  TBackupBench& operator=(const TBackupBench&) = delete;

  std::string BackupFile(int Level) const {
    return FTargetPath + "level" + std::to_string(Level) + ".vbk";
  }

  std::unique_ptr<TDataDirectory> Source;
  std::unique_ptr<TDataDirectory> Target;
  std::int64_t TableBytes = 0;

 private:
  void MakeTable() {
    // A field takes one has-value byte at its offset and then its data. ID has its flag at 25 and
    // its four bytes at 26 to 29, so Name starts at 30 with its text from 31.
    const std::array<TFieldDefinition, 2> Fields = {
        testing::MakeField(1, "ID", 6, 0, 0, 4, 25),
        testing::MakeField(2, "Name", 1, 0, 40, 41, 30)};
    const std::array<const TFieldDefinition*, 2> Pointers = {&Fields[0], &Fields[1]};
    std::array<TIndexDefinition, 32> Indexes{};
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    Source->CloseDataTable(Source->CreateDataTable("t", {}, 2, Pointers.data(), 0, Indexes.data()));
    TDataTable* Table = Source->OpenDataTable("t", "t");
    Table->WriteLockTable();
    for (int ID = 1; ID <= BenchRecords; ++ID) {
      TRecord* Record = nullptr;
      Table->GetRecord(nullptr, Table->GetNextFreeRecordNumber(), false, ReadNoDirection, Record);
      std::uint8_t* Bytes = Record->Bytes();
      Bytes[25] = 1;
      // The ID is stored low byte first: 300 gives the bytes 2C 01 00 00.
      for (int i = 0; i < 4; ++i) Bytes[26 + i] = static_cast<std::uint8_t>(ID >> (8 * i));
      // The product is unsigned and wraps at 32 bits, so ID 2 gives 1013904226. The varied digits
      // keep the rows from being near copies of each other, and the text is at most 19 bytes, well
      // within the field.
      const std::string Text = "activity " + std::to_string(ID * 2654435761u);
      Bytes[30] = 1;
      std::copy(Text.begin(), Text.end(), Bytes + 31);
      Record->Modified = true;
      Table->PutRecord(Record);
      Table->IncRecordCount();
    }
    Table->FlushBuffers();
    Table->WriteUnlockTable();
    Source->CloseDataTable(Table);
  }

  // The engine with the source database's directory, and the target's.
  testing::TFreshEngine FEngine;
  testing::TempDir FTarget;
  // Members are initialized in declaration order, so both paths must stay below the objects they
  // are read from.
  std::string FSourcePath = FEngine.Path();
  std::string FTargetPath = FTarget.Path() + "/";
  std::unique_ptr<TDataSession> FSession;
};

void BM_Backup(benchmark::State& State) {
  TBackupBench Bench;
  const auto Level = static_cast<std::uint8_t>(State.range(0));
  for (auto _ : State) {
    if (!Bench.Source->Backup(Bench.BackupFile(Level), "", Level, {"t"}, false, false)) {
      State.SkipWithError("backup failed");
      break;
    }
  }
  // The rate uses the table's file size and not the size of the backup, which keeps levels 0 and 6
  // comparable.
  State.SetBytesProcessed(State.iterations() * Bench.TableBytes);
}
BENCHMARK(BM_Backup)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_Restore(benchmark::State& State) {
  TBackupBench Bench;
  const auto Level = static_cast<std::uint8_t>(State.range(0));
  if (!Bench.Source->Backup(Bench.BackupFile(Level), "", Level, {"t"}, false, false)) {
    State.SkipWithError("backup failed");
    return;
  }
  for (auto _ : State) {
    if (!Bench.Target->Restore(Bench.BackupFile(Level), {"t"}, false, false)) {
      State.SkipWithError("restore failed");
      break;
    }
  }
  State.SetBytesProcessed(State.iterations() * Bench.TableBytes);
}
BENCHMARK(BM_Restore)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlex
