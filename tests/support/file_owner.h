// A stand-in for the table that owns data, index and BLOB files (or any
// buffered file): flags a test sets, a change another opener made that the
// next read lock detects, the names its errors report, and an optional
// password whose digest the data header stores and which deciphers the files.
#pragma once

#include <memory>
#include <string>

#include "engine/foundation/crypto/data_password.h"
#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/datafile/data_file_owner.h"

namespace vorlex::testing {

class TTestFileOwner : public TDataFileOwner {
 public:
  bool IsLocal() const override { return Local; }
  // Counts the read locks; a pending change is detected by the next one.
  bool ReadLockDetectsChange(TDataCursor* /*Cursor*/) override {
    ++ReadLocks;
    const bool Detected = ChangePending;
    ChangePending = false;
    return Detected;
  }
  bool StrictChangeDetection() const override { return Strict; }
  bool InTransaction() const override { return Transaction; }
  bool ForceBufferFlush() const override { return Force; }
  bool IsWritten() const override { return Written; }
  void MarkWritten() override { Written = true; }
  void* CipherContext() const override { return Cipher; }
  std::string GetShownTableName() const override { return TableName; }
  std::string GetDatabaseName() const override { return DatabaseName; }
  // Accepts only the digest of the password given to UsePassword; raises
  // 10498 otherwise.
  void VerifyDigest(const TMD5Digest& Stored) override {
    if (Password == nullptr || !Password->CompareDigest(Stored))
      RaiseEngineError(VORLEX_NOTSUFFTABLERIGHTS, {.TableName = TableName});
    Cipher = Password->Cipher;
  }

  // Enciphers the files with this password from now on and returns the
  // digest a data header stores for it.
  TMD5Digest UsePassword(const std::string& Text) {
    Password = std::make_unique<TDataPassword>(nullptr);
    Password->Initialize(Text);
    Cipher = Password->Cipher;
    TMD5Digest Stored = Password->Digest;
    Encrypt(Cipher, reinterpret_cast<char*>(Stored.data()), 16);
    return Stored;
  }

  std::string TableName = "activity";
  std::string DatabaseName = "data";
  bool Local = true;
  bool Strict = false;
  bool Transaction = false;
  bool Force = false;
  bool Written = false;
  bool ChangePending = false;
  int ReadLocks = 0;
  void* Cipher = nullptr;
  std::unique_ptr<TDataPassword> Password;
};

}  // namespace vorlex::testing
