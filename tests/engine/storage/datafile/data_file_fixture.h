// A stand-in table for the table files (flags a test sets, an optional
// password) and helpers that make a fresh engine and a private directory, and
// create a small table: ID (integer), Memo (BLOB), Name (string of 5).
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

namespace vorlex::testing {

class TTestDataTable : public TDataFileOwner {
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
  void VerifyDigest(const TMD5Digest& Stored) override {
    if (Password == nullptr || !Password->CompareDigest(Stored))
      RaiseEngineError(VORLEX_NOTSUFFTABLERIGHTS, {.TableName = "activity"});
    Cipher = Password->Cipher;
  }

  // Gives the table a password and returns the digest its header stores.
  TMD5Digest UsePassword(const std::string& Text) {
    Password = std::make_unique<TDataPassword>(nullptr);
    Password->Initialize(Text);
    Cipher = Password->Cipher;
    TMD5Digest Stored = Password->Digest;
    Encrypt(Cipher, reinterpret_cast<char*>(Stored.data()), 16);
    return Stored;
  }

  bool Written = false;
  void* Cipher = nullptr;
  std::unique_ptr<TDataPassword> Password;
};

// A fresh engine in a given file-size mode and a private directory.
class TTableFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine = std::make_unique<TScopedDataEngine>();
    Engine->Engine().LargeFileSupport = LargeFiles;
    Engine->Engine().Initialize("vorlex.lck");
    char Pattern[] = "/tmp/vorlex_tablefile_XXXXXX";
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

  bool LargeFiles = false;
  std::unique_ptr<TScopedDataEngine> Engine;
  std::string Directory;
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

// ID at 25, Memo at 30, Name at 39: 25 + 5 + 9 + 7 = 46, slots of 48 bytes.
inline std::vector<TFieldDefinition> SmallTableFields() {
  return {MakeField(1, "ID", 6, 0, 0, 4, 25), MakeField(2, "Memo", 3, 22, 0, 8, 30),
          MakeField(3, "Name", 1, 0, 5, 6, 39)};
}

// Creates the data file of the small table and writes its header and
// definitions; the file stays open.
inline void CreateSmallTable(TDataFile& File, const std::string& Path, bool Encrypted,
                             const TMD5Digest& PasswordDigest = {}, std::int32_t BlockSize = 512) {
  File.FileName = Path;
  File.CreateFile();
  const std::vector<TFieldDefinition> Fields = SmallTableFields();
  std::vector<const TFieldDefinition*> Pointers;
  for (const TFieldDefinition& F : Fields) Pointers.push_back(&F);
  File.UpdateHeader(0, 1, 2, Encrypted, PasswordDigest, "Activities", 4096, BlockSize, 0);
  File.AddFields(static_cast<std::uint16_t>(Pointers.size()), Pointers.data());
  File.WriteHeader(true);
  File.WriteFields();
}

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
