// A stand-in database for table objects (directory, lock file, session
// settings and passwords), a fresh engine and directory per test, a lock
// pause that never sleeps (and counts), and a small table layout to create
// tables with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/crypto/data_password.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/storage/lockfile/data_directory_locks.h"
#include "engine/storage/lockfile/lock_file_database.h"
#include "engine/storage/lockfile/lock_retry.h"
#include "engine/storage/table/data_table.h"
#include "engine/storage/table/table_directory.h"
#include "tests/support/engine_errors.h"
#include "tests/support/engine_test.h"
#include "tests/support/field_definitions.h"
#include "tests/support/second_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_places.h"

namespace vorlex::testing {

// One database object as the table sees it: a directory with its lock file,
// the session's lock settings and its list of active passwords.
class TTestDirectory : public TTableDirectory, public TLockFileDatabase {
 public:
  explicit TTestDirectory(std::string APath) : Path(std::move(APath)) {
    Locks = std::make_unique<TDataDirectoryLocks>(this);
    Locks->Open();
  }
  ~TTestDirectory() override {
    Tables.clear();
    Locks.reset();
  }

  // A table object of this database, freed with it.
  TDataTable* NewTable(const std::string& Name) {
    Tables.push_back(std::make_unique<TDataTable>(this, Name));
    return Tables.back().get();
  }

  // TTableDirectory
  TDataSession* GetDataSession() const override { return nullptr; }
  std::string GetDataDirectoryPath() const override { return Path; }
  std::string GetProperDataDirectoryName() const override { return Path; }
  bool GetInMemory() const override { return false; }
  bool GetIsRemote() const override { return false; }
  bool GetConnected() const override { return true; }
  bool GetKeepTablesOpen() const override { return KeepTablesOpen; }
  bool GetRestrictedTransaction() const override { return RestrictedTransaction; }
  TDataDirectoryLocks* GetDirectoryLocks() const override { return Locks.get(); }
  std::int32_t GetLockRetryCount() const override { return LockRetryCount; }
  std::uint32_t GetLockWaitTime() const override { return LockWaitTime; }
  bool GetStrictChangeDetection() const override { return StrictChangeDetection; }
  bool GetForceBufferFlush() const override { return ForceBufferFlush; }
  TDataPassword* CheckForDigest(const TMD5Digest& Stored) override {
    for (auto& P : Passwords)
      if (P->CompareDigest(Stored)) return P.get();
    return nullptr;
  }
  TDataPassword* GetDataPassword(const std::string& Text) override {
    for (auto& P : Passwords)
      if (P->ComparePassword(Text)) return P.get();
    return nullptr;
  }
  void AddPassword(const std::string& Text) override {
    if (Text.empty() || GetDataPassword(Text) != nullptr) return;
    Passwords.push_back(std::make_unique<TDataPassword>(nullptr));
    Passwords.back()->Initialize(Text);
  }
  bool AskForPassword() override {
    ++PasswordQuestions;
    return PasswordCallback ? PasswordCallback(*this) : false;
  }

  // TLockFileDatabase (the path, memory flag and name are shared above)
  void ListTableNames(std::vector<std::string>& List) override {
    DataEngine().GetFileNames(false, Path + "*" + DataEngine().FileSettings().TableDataExtension,
                              false, List);
  }

  std::string Path;
  bool KeepTablesOpen = false;
  bool RestrictedTransaction = false;
  std::int32_t LockRetryCount = 15;
  std::uint32_t LockWaitTime = 100;
  bool StrictChangeDetection = false;
  bool ForceBufferFlush = false;
  std::vector<std::unique_ptr<TDataPassword>> Passwords;
  std::function<bool(TTestDirectory&)> PasswordCallback;
  int PasswordQuestions = 0;
  std::unique_ptr<TDataDirectoryLocks> Locks;
  std::vector<std::unique_ptr<TDataTable>> Tables;
};

inline std::uint32_t GTablePauses = 0;
inline void CountTablePause(std::uint32_t) {
  ++GTablePauses;
}

// Record layout of the test tables: ID (integer) and Name (string of 20),
// and Memo (BLOB) when the table has BLOB fields.
inline constexpr int IDOffset = 25;
inline constexpr int NameOffset = 30;
inline constexpr int MemoOffset = 52;

struct TTableLayout {
  bool WithBlob = false;
  bool Encrypted = false;
  std::string Password{};
  // A secondary index without a name: refused while the table is made.
  bool BadIndex = false;
};

class TableTest : public TFreshEngineTest {
 protected:
  explicit TableTest(TTempPlace Place = TTempPlace::Disk) : TFreshEngineTest(Place) {}

  void SetUp() override {
    TFreshEngineTest::SetUp();
    if (!Engine) return;  // skipped
    FPreviousPause = SetLockPauseFunction(&CountTablePause);
    GTablePauses = 0;
  }
  void TearDown() override {
    if (!Engine) return;
    Databases.clear();
    SetLockPauseFunction(FPreviousPause);
    TFreshEngineTest::TearDown();
  }

  std::string FileOf(const std::string& Name) const { return Path() + Name; }

  // Another database object on the same directory: another session's view.
  TTestDirectory& OpenDatabase() {
    Databases.push_back(std::make_unique<TTestDirectory>(Path()));
    return *Databases.back();
  }

  static std::vector<TFieldDefinition> Fields(bool WithBlob) {
    std::vector<TFieldDefinition> Out = {MakeField(1, "ID", 6, 0, 0, 4, IDOffset),
                                         MakeField(2, "Name", 1, 0, 20, 21, NameOffset)};
    if (WithBlob) Out.push_back(MakeField(3, "Memo", 3, 22, 0, 8, MemoOffset));
    return Out;
  }

  // Creates table Name through Database: the automatic primary index, "ByID"
  // over ID and the full-text slot. The table is left open and exclusive.
  void Create(TDataTable& Table, const TTableLayout& Layout = {}) {
    const std::vector<TFieldDefinition> Defs = Fields(Layout.WithBlob);
    const std::vector<const TFieldDefinition*> Pointers = FieldPointers(Defs);
    std::vector<TIndexDefinition> Indexes(IndexSlotCount);
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[1].Name = Layout.BadIndex ? "" : "ByID";
    Indexes[1].KeySize = 9;
    Indexes[1].FieldCount = 1;
    Indexes[1].FieldNumbers[0] = 1;
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    Table.SetExclusive(true);
    Table.CreateTable({.UserMinorVersion = 2,
                       .Encrypted = Layout.Encrypted,
                       .Password = Layout.Password,
                       .Description = "Activities",
                       .IndexPageSize = 1024},
                      static_cast<std::uint16_t>(Pointers.size()), Pointers.data(), 1,
                      Indexes.data());
  }

  // Creates and closes table Name in a database of its own.
  void CreateClosed(const std::string& Name, const TTableLayout& Layout = {}) {
    TTestDirectory Maker(Path());
    for (const std::string& Text : {Layout.Password})
      if (!Text.empty()) Maker.AddPassword(Text);
    TDataTable* Table = Maker.NewTable(Name);
    Create(*Table, Layout);
    Table->CloseTable();
  }

  // Appends a record with that ID and writes nothing yet; returns its number.
  static std::int32_t AddRecord(TDataTable& Table, std::int32_t ID) {
    const std::int32_t Number = Table.GetNextFreeRecordNumber();
    TRecord* Record = nullptr;
    EXPECT_TRUE(Table.GetRecord(nullptr, Number, false, ReadNoDirection, Record));
    Record->Bytes()[IDOffset] = 1;
    for (int i = 0; i < 4; ++i)
      Record->Bytes()[IDOffset + 1 + i] =
          static_cast<std::uint8_t>(static_cast<std::uint32_t>(ID) >> (8 * i));
    Record->Modified = true;
    Table.PutRecord(Record);
    Table.IncRecordCount();
    return Number;
  }

  std::vector<std::unique_ptr<TTestDirectory>> Databases;

 private:
  TLockPauseFunction FPreviousPause = nullptr;
};

// Tests of tables shared between sessions and processes, run once in a
// directory on disk and once on tmpfs.
class PlacedTableTest : public TableTest, public ::testing::WithParamInterface<TTempPlace> {
 protected:
  PlacedTableTest() : TableTest(GetParam()) {}
};

}  // namespace vorlex::testing
