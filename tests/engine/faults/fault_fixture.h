// The parent's side of the fault suite: a fresh directory with the fault
// tables, copies of its files to start many runs from one state, and the
// checks a fresh opener makes after writers ran or died: every table
// verifies sound without repair, every reported post is there whole with
// its BLOB, and the counter holds what was reported.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/repair/repair_options.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/storage/session/data_session.h"
#include "tests/engine/faults/fault_tables.h"
#include "tests/engine/faults/file_bytes.h"
#include "tests/engine/faults/writer_process.h"
#include "tests/support/temp_dir.h"

namespace vorlex::faults {

// The database lock file's list of table names, in slot order, read by
// its layout (a counter, the list size counting its own 4 bytes, the names
// each a length byte and its characters). Whole: the list fills the file
// exactly, as every write of it leaves it.
struct TLockList {
  bool Whole = false;
  std::vector<std::string> Names;
};

inline TLockList ReadLockList(const std::string& Directory) {
  const std::string Bytes = FileBytes(Directory + "vorlex.lck");
  TLockList List;
  const auto Int32At = [&](std::size_t At) {
    std::uint32_t Value = 0;
    for (int i = 3; i >= 0; --i) Value = Value << 8 | static_cast<std::uint8_t>(Bytes[At + i]);
    return static_cast<std::int32_t>(Value);
  };
  if (Bytes.size() < 8 || Int32At(0) <= 0) return List;
  const std::int64_t Size = Int32At(4);
  if (Size < 4 || static_cast<std::size_t>(Size + 4) != Bytes.size()) return List;
  std::size_t At = 8;
  while (At < Bytes.size()) {
    const std::size_t Length = static_cast<std::uint8_t>(Bytes[At]);
    if (Length == 0 || At + 1 + Length > Bytes.size()) return List;
    List.Names.push_back(Bytes.substr(At + 1, Length));
    At += 1 + Length;
  }
  List.Whole = true;
  return List;
}

// Every table name has one slot: the lock file lists it once (names are
// file names, compared without regard to case).
inline void ExpectOneSlotPerName(const TLockList& List) {
  EXPECT_TRUE(List.Whole) << "the lock file's list is torn";
  std::map<std::string, int> Slots;
  for (const std::string& Name : List.Names) {
    std::string Folded = Name;
    for (char& C : Folded) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    ++Slots[Folded];
  }
  for (const auto& [Name, Count] : Slots)
    EXPECT_EQ(Count, 1) << "table " << Name << " has " << Count << " slots";
}

// What a fresh opener finds in the fault tables.
struct TFound {
  bool Sound = true;  // every table verified without repair
  std::int32_t Counter = -1;
  std::map<std::int32_t, TPost> Posts;
  std::int64_t TotalA = 0, TotalB = 0;
  TLockList Slots;  // the lock file's list once the opener is done
};

// The parent's own engine, session and database over the directory.
class TChecker {
 public:
  explicit TChecker(const std::string& Directory) : FDirectory(Directory) {
    FEngine.Engine().Initialize("vorlex.lck");
  }

  // Verifies each table (exclusively, as a repair run does), then reads it;
  // last, reads the lock file's list, whose every table name must have one
  // slot.
  TFound Check() {
    TFound Found;
    Read(Found);
    Found.Slots = ReadLockList(FDirectory);
    ExpectOneSlotPerName(Found.Slots);
    return Found;
  }

 private:
  void Read(TFound& Found) {
    TDataSession Session(&FEngine.Engine());
    TDataDirectory Database(&Session, "Check", FDirectory);
    for (const char* Table : {CounterTable, PostsTable, AccountsA, AccountsB}) {
      // The verify run opens the table itself, exclusively.
      TDataCursor Cursor(&Database, false);
      Cursor.SetTableName(Table);
      Cursor.Flags().Exclusive = true;
      if (!TTableRepair(Cursor).RepairTable(TRepairOptions{})) {
        ADD_FAILURE() << Table << " does not verify";
        Found.Sound = false;
      }
    }
    {
      auto Cursor = OpenFaultCursor(Database, CounterTable);
      auto Buffer = BufferOf(*Cursor);
      Cursor->SetToBegin();
      if (Cursor->GetNextRecord(Buffer.data()) == 0)
        Found.Counter = IntField(*Cursor, Buffer, cValue);
    }
    Found.Posts = Posts(Database);
    for (const char* Table : {AccountsA, AccountsB}) {
      auto Cursor = OpenFaultCursor(Database, Table);
      auto Buffer = BufferOf(*Cursor);
      std::int64_t Sum = 0;
      Cursor->SetToBegin();
      while (Cursor->GetNextRecord(Buffer.data()) == 0) Sum += IntField(*Cursor, Buffer, aAmount);
      (Table == std::string(AccountsA) ? Found.TotalA : Found.TotalB) = Sum;
    }
  }

 public:
  // The posts by code, walked by the primary index; walks by the two
  // secondary indexes and in physical order must find the same posts.
  static std::map<std::int32_t, TPost> Posts(TDataDirectory& Database) {
    auto Cursor = OpenFaultCursor(Database, PostsTable);
    auto Walk = [&](const std::string& Index) {
      if (Index.empty())
        Cursor->SetIndexPos(PhysicalOrderPosition);
      else
        Cursor->SetIndexName(Index);
      std::map<std::int32_t, TPost> Out;
      auto Buffer = BufferOf(*Cursor);
      Cursor->SetToBegin();
      while (Cursor->GetNextRecord(Buffer.data()) == 0) {
        const TPost Post = ReadPost(*Cursor, Buffer);
        EXPECT_TRUE(Out.emplace(Post.Code, Post).second) << "code " << Post.Code << " twice";
      }
      return Out;
    };
    const auto ByCode = Walk("ByCode");
    EXPECT_EQ(Walk("ByName"), ByCode);
    EXPECT_EQ(Walk(""), ByCode);
    return ByCode;
  }

 private:
  TScopedDataEngine FEngine;
  std::string FDirectory;
};

// Every post found is whole: one of the versions its writer makes, its
// BLOB read back byte for byte. Every reported post is there at its
// reported version or a later one; at most InFlight posts that were not
// reported are there.
inline void ExpectPostsKept(const TFound& Found, const TReported& Reported, int InFlight) {
  int Unreported = 0;
  for (const auto& [Code, Post] : Found.Posts) {
    const bool Whole = Post == PostOf(Code, 0) || Post == PostOf(Code, 1);
    EXPECT_TRUE(Whole) << "post " << Code << " is torn (" << Post.Name << ", " << Post.Notes.size()
                       << " bytes of notes)";
    const auto Was = Reported.Posts.find(Code);
    if (Was == Reported.Posts.end()) {
      ++Unreported;
    } else {
      EXPECT_TRUE(Post == PostOf(Code, Was->second) ||
                  (Was->second == 0 && Post == PostOf(Code, 1)))
          << "post " << Code << " lost its reported version " << Was->second;
    }
  }
  for (const auto& [Code, Version] : Reported.Posts)
    EXPECT_TRUE(Found.Posts.count(Code)) << "reported post " << Code << " is gone";
  EXPECT_LE(Unreported, InFlight) << "posts that were never reported";
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunWriter(Path(), "make", {}), 0); }
  std::string Path() const { return FDir.Path() + "/"; }
  TFound Check() { return TChecker(Path()).Check(); }

  // Copies of the tables' files, to start many runs from one state (the
  // lock file stays: it belongs to whoever uses the directory).
  void SaveFiles() {
    namespace fs = std::filesystem;
    fs::remove_all(Saved());
    fs::create_directories(Saved());
    for (const auto& Entry : fs::directory_iterator(FDir.Path()))
      if (Entry.path().extension() != ".lck")
        fs::copy_file(Entry.path(), Saved() / Entry.path().filename());
  }
  void RestoreFiles() {
    namespace fs = std::filesystem;
    for (const auto& Entry : fs::directory_iterator(FDir.Path()))
      if (Entry.path().extension() != ".lck") fs::remove(Entry.path());
    for (const auto& Entry : fs::directory_iterator(Saved()))
      fs::copy_file(Entry.path(), fs::path(FDir.Path()) / Entry.path().filename());
  }

 private:
  std::filesystem::path Saved() const { return std::filesystem::path(FSavedDir.Path()) / "saved"; }
  testing::TempDir FDir;
  testing::TempDir FSavedDir;
};

}  // namespace vorlex::faults
