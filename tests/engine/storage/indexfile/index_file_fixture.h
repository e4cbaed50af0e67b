// Stand-ins for the index file's surroundings: a table (flags, an optional
// password), its data file with a few fields and a chosen page size, and an
// index file over it; a fresh engine and a private directory per test; and
// small helpers for keys, definitions and raised error codes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/crypto/data_password.h"
#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/datafile/data_file.h"
#include "engine/storage/indexfile/index_file.h"

namespace vorlex::testing {

class TTestIndexTable : public TDataFileOwner {
 public:
  bool IsLocal() const override { return true; }
  bool ReadLockDetectsChange(TDataCursor* /*Cursor*/) override { return false; }
  bool StrictChangeDetection() const override { return false; }
  bool InTransaction() const override { return false; }
  bool ForceBufferFlush() const override { return false; }
  bool IsWritten() const override { return Written; }
  void MarkWritten() override { Written = true; }
  void* CipherContext() const override { return Cipher; }
  std::string GetTableName() const override { return "activity"; }
  std::string GetDatabaseName() const override { return "data"; }
  void VerifyDigest(const TMD5Digest& /*Stored*/) override {}

  // Enciphers the table's files with this password from now on.
  void UsePassword(const std::string& Text) {
    Password = std::make_unique<TDataPassword>(nullptr);
    Password->Initialize(Text);
    Cipher = Password->Cipher;
  }

  bool Written = false;
  void* Cipher = nullptr;
  std::unique_ptr<TDataPassword> Password;
};

inline TFieldDefinition MakeField(std::uint16_t No, const std::string& Name, std::uint8_t Type,
                                  std::uint8_t SubType, std::uint16_t Size, std::uint16_t Physical,
                                  std::uint16_t Offset) {
  TFieldDefinition D;
  D.FieldNo = No;
  D.Name = Name;
  D.DataType = Type;
  D.SubType = SubType;
  D.Size = Size;
  D.PhysicalSize = Physical;
  D.Offset = Offset;
  return D;
}

// ID (integer, key part 4), Memo (memo BLOB), Name (string of 5, key part 6),
// Photo (graphic BLOB), Notes (string of 400, key part 401).
inline std::vector<TFieldDefinition> TestTableFields() {
  return {MakeField(1, "ID", 6, 0, 0, 4, 25), MakeField(2, "Memo", 3, 22, 0, 8, 30),
          MakeField(3, "Name", 1, 0, 5, 6, 39), MakeField(4, "Photo", 3, 26, 0, 8, 46),
          MakeField(5, "Notes", 1, 0, 400, 401, 55)};
}

// The fields as the index rules see them, for tests of the pure rules.
inline TIndexTableInfo TestTableInfo(std::int32_t PageSize = 1024) {
  TIndexTableInfo Info;
  Info.PageSize = PageSize;
  Info.Fields = {{"ID", 6, 0, 4},
                 {"Memo", 3, 22, 8},
                 {"Name", 1, 0, 6},
                 {"Photo", 3, 26, 8},
                 {"Notes", 1, 0, 401}};
  // A table that was never rebuilt: every field's number is its position.
  for (std::size_t i = 0; i < Info.Fields.size(); ++i)
    Info.Fields[i].FieldNo = static_cast<std::int16_t>(i + 1);
  return Info;
}

// A definition over the given field numbers; KeySize counted as the cursor
// counts it.
inline TIndexDefinition MakeIndex(const std::string& Name,
                                  std::initializer_list<std::int16_t> Fields, bool Unique,
                                  std::uint16_t KeySize) {
  TIndexDefinition D;
  D.Name = Name;
  D.Unique = Unique ? 1 : 0;
  D.KeySize = KeySize;
  int i = 0;
  for (std::int16_t F : Fields) D.FieldNumbers[static_cast<std::size_t>(i++)] = F;
  D.FieldCount = static_cast<std::uint8_t>(i);
  return D;
}

// A data file and an index file in memory only: the data header gives the
// page size and the fields; nothing is opened, so pages can be made and
// converted without any file.
struct TPageWorkbench {
  explicit TPageWorkbench(int PageSize) : Data(&Table), Index(&Table, &Data) {
    Data.UpdateHeader(0, 0, 0, false, {}, "", PageSize, 512, 0);
  }
  // Slot 1 takes these key settings; pages are initialised for it.
  void Define(std::uint16_t KeySize, bool Unique, std::uint8_t Compression,
              bool NoKeyStatistics = false) {
    TIndexDefinition& D = Index.Definitions[1];
    D.KeySize = KeySize;
    D.Unique = Unique ? 1 : 0;
    D.Compression = Compression;
    D.NoKeyStatistics = NoKeyStatistics ? 1 : 0;
  }
  std::unique_ptr<TPage> NewPage(std::uint8_t PageType) {
    auto Page = std::make_unique<TPage>(&Index);
    Page->Initialize(1);
    Page->SetPageType(PageType);
    return Page;
  }
  TTestIndexTable Table;
  TDataFile Data;
  TIndexFile Index;
};

// A fresh engine and a private directory.
class TIndexFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine = std::make_unique<TScopedDataEngine>();
    Engine->Engine().Initialize("vorlex.lck");
    char Pattern[] = "/tmp/vorlex_indexfile_XXXXXX";
    Directory = ::mkdtemp(Pattern);
  }
  void TearDown() override {
    std::filesystem::remove_all(Directory);
    Engine.reset();
  }

  std::string PathOf(const std::string& Name) const { return Directory + "/" + Name; }

  std::vector<std::uint8_t> FileBytes(const std::string& Name) const {
    std::ifstream In(PathOf(Name), std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  }
  void WriteFileBytes(const std::string& Name, const std::vector<std::uint8_t>& Bytes) const {
    std::ofstream Out(PathOf(Name), std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()),
              static_cast<std::streamsize>(Bytes.size()));
  }

  // Creates the data file of the test table with this page size; it stays open.
  void CreateDataFile(TDataFile& File, std::int32_t PageSize) {
    File.FileName = PathOf("activity.dat");
    File.CreateFile();
    const std::vector<TFieldDefinition> Fields = TestTableFields();
    std::vector<const TFieldDefinition*> Pointers;
    for (const TFieldDefinition& F : Fields) Pointers.push_back(&F);
    File.UpdateHeader(0, 0, 0, false, {}, "", PageSize, 512, 0);
    File.AddFields(static_cast<std::uint16_t>(Pointers.size()), Pointers.data());
    File.WriteHeader(true);
    File.WriteFields();
  }

  std::unique_ptr<TScopedDataEngine> Engine;
  std::string Directory;
};

// Runs Action and returns the engine error code it raised, 0 when none.
template <class TAction>
int ErrorCodeOf(TAction&& Action) {
  try {
    Action();
  } catch (const EVORLEXEngineError& E) {
    return E.ErrorCode;
  }
  return 0;
}

}  // namespace vorlex::testing
