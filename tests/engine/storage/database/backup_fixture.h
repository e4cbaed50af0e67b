// Tables with records for backup and restore tests, a recorder of a
// database's log lines and stepped progress, the start of its error line,
// and file helpers that read a table file's bytes on disk or in the
// engine's memory files.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/cache/buffered_file.h"
#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/storage/datafile/record_buffer.h"
#include "tests/engine/storage/database/database_fixture.h"

namespace vorlex::testing {

struct TBackupTableLayout {
  bool WithBlob = false;
  bool Encrypted = false;
  std::string Password{};
  int Records = 0;
};

// What a database reports while it backs up or restores.
struct TBackupRecorder {
  static bool OnLog(std::intptr_t Owner, const std::string& Message) {
    reinterpret_cast<TBackupRecorder*>(Owner)->Lines.push_back(Message);
    return true;
  }
  static bool OnProgress(std::intptr_t Owner, const std::string& Status, std::uint16_t Percent) {
    reinterpret_cast<TBackupRecorder*>(Owner)->Progress.emplace_back(Status, Percent);
    return true;
  }
  void Attach(TDataDirectory& Database) {
    Database.SetLogCallback(reinterpret_cast<std::intptr_t>(this), &OnLog);
    Database.SetSteppedProgressCallback(reinterpret_cast<std::intptr_t>(this), &OnProgress);
  }
  std::string Last() const { return Lines.empty() ? std::string() : Lines.back(); }

  std::vector<std::string> Lines;
  std::vector<std::pair<std::string, int>> Progress;
};

// The start of the error line of a failed local backup or restore
// (Operation), up to the engine error code.
inline std::string ErrorLine(const std::string& Operation, const std::string& Database, int Code) {
  return "Error during " + Operation + " of database " + Database + " - VORLEX Engine Error # " +
         std::to_string(Code);
}

inline std::string StoredBytes(const std::string& FileName, bool InMemory = false) {
  if (!InMemory) {
    std::ifstream In(FileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  }
  TEngineFile File;
  File.FileName = FileName;
  File.InMemory = true;
  File.OpenFile();
  std::string Bytes(static_cast<std::size_t>(File.GetSize()), '\0');
  File.Seek(0, 0);
  if (!Bytes.empty()) File.Read(Bytes.data(), static_cast<int>(Bytes.size()), false);
  return Bytes;
}

inline void WriteBytes(const std::string& FileName, const std::string& Bytes) {
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// Every file name of a directory, sorted.
inline std::vector<std::string> DirectoryListing(const std::string& Path) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Path)) {
    Names.push_back(Entry.path().filename().string());
  }
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Record layout: ID (integer), Name (string of 20), Memo (BLOB) with BLOBs.
inline constexpr int BackupIDOffset = 25;
inline constexpr int BackupNameOffset = 30;
inline constexpr int BackupMemoOffset = 52;

// Creates table Name in Database and writes Layout.Records records, each
// under the table's write lock as a cursor writes them.
inline void MakeBackupTable(TDataDirectory& Database, const std::string& Name,
                            const TBackupTableLayout& Layout = {}) {
  std::vector<TFieldDefinition> Fields = {MakeField(1, "ID", 6, 0, 0, 4, BackupIDOffset),
                                          MakeField(2, "Name", 1, 0, 20, 21, BackupNameOffset)};
  if (Layout.WithBlob) Fields.push_back(MakeField(3, "Memo", 3, 22, 0, 8, BackupMemoOffset));
  const std::vector<const TFieldDefinition*> Pointers = FieldPointers(Fields);
  std::array<TIndexDefinition, 32> Indexes{};
  Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
  Indexes[FullTextIndexSlot] = MakeFullTextIndex();
  TDataTable* Created = Database.CreateDataTable(Name,
                                                 {.Encrypted = Layout.Encrypted,
                                                  .Password = Layout.Password,
                                                  .Description = "Backup test",
                                                  .IndexPageSize = 1024},
                                                 static_cast<std::uint16_t>(Pointers.size()),
                                                 Pointers.data(), 0, Indexes.data());
  Database.CloseDataTable(Created);
  if (Layout.Records == 0) return;
  TDataTable* Table = OpenForCursor(Database, Name);
  Table->WriteLockTable();
  for (int ID = 1; ID <= Layout.Records; ++ID) {
    const std::int32_t Number = Table->GetNextFreeRecordNumber();
    TRecord* Record = nullptr;
    ASSERT_TRUE(Table->GetRecord(nullptr, Number, false, ReadNoDirection, Record));
    std::uint8_t* Bytes = Record->Bytes();
    Bytes[BackupIDOffset] = 1;
    for (int i = 0; i < 4; ++i) {
      Bytes[BackupIDOffset + 1 + i] =
          static_cast<std::uint8_t>(static_cast<std::uint32_t>(ID) >> (8 * i));
    }
    const std::string Text = "row " + std::to_string(ID * 7919);
    Bytes[BackupNameOffset] = 1;
    std::copy(Text.begin(), Text.end(), Bytes + BackupNameOffset + 1);
    Record->Modified = true;
    Table->PutRecord(Record);
    Table->IncRecordCount();
  }
  Table->FlushBuffers();
  Table->WriteUnlockTable();
  CloseForCursor(Database, Table);
}

}  // namespace vorlex::testing
