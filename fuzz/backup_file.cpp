// Backup files as a disk or a sender hands them over, read by BackupInfo
// and restored whole into an empty database directory, whose restored
// tables are then opened and read. An input is a mode byte and the file.
// With bit 0 of the mode clear the file is read as it stands. With it set
// the file's table files are taken as stored plain (level 0) and the
// target compresses each as a backup does, at level 1 to 9 (bits 1 to 4),
// so that mutations of the files' bytes and sizes reach the reader behind
// zlib's own checks; with bit 5 set it cuts each file into chunks smaller
// than a backup writer's, which a reader must refuse or read alike. Seeds:
// backups of the hostile-input suite's table and of an encrypted table,
// stored plain (as they stand and to be compressed) and compressed.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/crypto/engine_compression.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/enginefiles/copy_stream.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "fuzz/support/fuzz_harness.h"
#include "fuzz/support/password_session.h"
#include "tests/engine/faults/hostile/hostile_table.h"
#include "tests/support/temp_dir.h"

namespace vorlex::fuzz {
namespace {

constexpr int MaxRecords = 2000;

TPasswordSession& World() {
  static TPasswordSession Shared;
  return Shared;
}

constexpr std::uint8_t CompressFiles = 1;
constexpr std::uint8_t SmallChunks = 32;
constexpr std::size_t SmallChunkSize = 4096;

// A plain backup's fields read in order; every read answers false, taking
// nothing, past the end.
class TPlainBackup {
 public:
  explicit TPlainBackup(const std::string& Bytes) : FBytes(Bytes) {}
  std::size_t At() const { return FAt; }
  bool Skip(std::size_t Count) {
    if (Count > FBytes.size() - FAt) return false;
    FAt += Count;
    return true;
  }
  bool String() { return FAt < FBytes.size() && Skip(1 + static_cast<std::uint8_t>(FBytes[FAt])); }
  template <typename T>
  bool Number(T& Value) {
    if (sizeof Value > FBytes.size() - FAt) return false;
    std::memcpy(&Value, FBytes.data() + FAt, sizeof Value);
    FAt += sizeof Value;
    return true;
  }

 private:
  const std::string& FBytes;
  std::size_t FAt = 0;
};

// One file's bytes as a compressed copy stream.
std::string CompressedStream(const std::string& Bytes, std::uint8_t Level, std::size_t Chunk) {
  std::string Out(reinterpret_cast<const char*>(CopyStreamDigest().data()), 16);
  Out += static_cast<char>(Level);
  for (std::size_t From = 0; From < Bytes.size(); From += Chunk) {
    void* Packed = nullptr;
    int PackedSize = 0;
    const std::size_t Count = std::min(Chunk, Bytes.size() - From);
    Compress(Bytes.data() + From, static_cast<int>(Count), Level, Packed, PackedSize);
    const auto Length = static_cast<std::uint32_t>(PackedSize);
    Out.append(reinterpret_cast<const char*>(&Length), 4);
    Out.append(static_cast<const char*>(Packed), static_cast<std::size_t>(PackedSize));
    DeAllocMem(Packed);
  }
  return Out;
}

// The plain backup with each table file's bytes compressed. The header and
// the files' names and sizes stay as they are; a size beyond the end takes
// what there is; from where the fields stop making sense the rest is kept.
std::string CompressBackup(const std::string& Plain, std::uint8_t Level, std::size_t Chunk) {
  TPlainBackup In(Plain);
  std::int32_t Tables = 0;
  if (!In.Skip(16 + 8 + 8) || !In.String() || !In.Number(Tables)) return Plain;
  for (std::int32_t Table = 0; Table < Tables; ++Table)
    if (!In.String()) return Plain;
  std::string Out = Plain.substr(0, In.At());
  for (std::int32_t Table = 0; Table < Tables; ++Table) {
    std::int32_t BlobCount = 0;
    for (int File = 0; File < (BlobCount > 0 ? 3 : 2); ++File) {
      const std::size_t Start = In.At();
      std::int64_t Size = 0;
      if (!In.String() || (File == 0 && !In.Number(BlobCount)) || !In.Number(Size) || Size < 0)
        return Out + Plain.substr(Start);
      Out += Plain.substr(Start, In.At() - Start);
      const std::size_t Count = std::min(static_cast<std::uint64_t>(Size), Plain.size() - In.At());
      Out += CompressedStream(Plain.substr(In.At(), Count), Level, Chunk);
      In.Skip(Count);
    }
  }
  return Out + Plain.substr(In.At());
}

void ReadTable(TDataDirectory& Database, const std::string& Name) {
  TDataCursor Cursor(&Database, false);
  Cursor.SetTableName(Name);
  Cursor.OpenCursor();
  std::vector<std::uint8_t> Record(Cursor.GetRecordSize());
  Cursor.SetToBegin();
  for (int Count = 0; Cursor.GetNextRecord(Record.data()) == 0; ++Count)
    if (Count > MaxRecords) Fault("a restored table's walk does not end");
  Cursor.CloseCursor(false);
}

}  // namespace

std::vector<std::string> Seeds() {
  const std::string Made = Scratch() + "seeds/";
  std::filesystem::create_directories(Made);
  std::vector<std::string> Out;
  {
    TDataDirectory Database(&World().Session(), "Seeds", Made);
    hostile::MakeHostileTable(Database, 20);
    TQueryStatement Statement(&Database);
    for (const std::string& Text :
         {"CREATE TABLE Secret (a INTEGER, m MEMO, PRIMARY KEY (a) ENCRYPTED WITH '" +
              std::string(TablePassword) + "')",
          std::string("INSERT INTO Secret VALUES (1, 'a memo of the encrypted table')")}) {
      Statement.PrepareStatement(Text, 1, 1);
      std::string Plan;
      Statement.ExecuteStatement({}, {}, Plan);
    }
    for (const std::uint8_t Level : {0, 6}) {
      const std::string File = Made + "b" + std::to_string(Level) + ".vbk";
      Database.Backup(File, "seed", Level, {hostile::HostileTable, "Secret"}, false, false);
      Out.push_back('\0' + testing::ReadText(File));
    }
    const std::string Plain = Out.front().substr(1);
    Out.push_back(static_cast<char>(CompressFiles | 5 << 1) + Plain);
    Out.push_back(static_cast<char>(CompressFiles | SmallChunks | 1 << 1) + Plain);
  }
  std::filesystem::remove_all(Made);
  return Out;
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  TPasswordSession& Shared = World();
  const std::string Directory = Scratch() + "r/";
  std::filesystem::remove_all(Directory);
  std::filesystem::create_directories(Directory);
  if (Size == 0) return 0;
  const std::string File = fuzz::Text(Data + 1, Size - 1);
  if ((Data[0] & CompressFiles) != 0) {
    const auto Level = static_cast<std::uint8_t>((Data[0] >> 1 & 15) % 9 + 1);
    const std::size_t Chunk = (Data[0] & SmallChunks) != 0 ? SmallChunkSize : CopyChunkSize;
    PutScratchFile("in.vbk", CompressBackup(File, Level, Chunk));
  } else {
    PutScratchFile("in.vbk", File);
  }
  TDataDirectory Database(&Shared.Session(), "Restored", Directory);
  std::string Description;
  double DateTime = 0;
  std::vector<std::string> Tables;
  bool Read = false;
  EngineErrorsOnly(
      [&] { Read = Database.BackupInfo(Scratch() + "in.vbk", Description, DateTime, Tables); });
  if (!Read) return 0;
  bool Restored = false;
  EngineErrorsOnly(
      [&] { Restored = Database.Restore(Scratch() + "in.vbk", Tables, false, false); });
  if (!Restored) return 0;
  for (const std::string& Name : Tables) EngineErrorsOnly([&] { ReadTable(Database, Name); });
  return 0;
}
