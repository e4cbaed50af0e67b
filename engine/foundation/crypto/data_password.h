// A table or session password: its text, the MD5 digest of the text, and a
// cipher context keyed with that digest. Encrypted tables store the digest
// enciphered with the password's own key; CompareDigest checks a password
// against such a stored digest.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/crypto/md5.h"

namespace vorlex {

class TDataSession;

class TDataPassword {
 public:
  explicit TDataPassword(TDataSession* ASession);
  // Frees the cipher context when this object owns it (CipherSize > 0).
  ~TDataPassword();
  TDataPassword(const TDataPassword&) = delete;
  TDataPassword& operator=(const TDataPassword&) = delete;

  // Takes the text, digests it and keys a new cipher context with the digest.
  void Initialize(const std::string& APassword);
  // Deciphers a copy of Stored (two blocks) and compares it with Digest.
  bool CompareDigest(const TMD5Digest& Stored) const;
  // Case-sensitive comparison with the password's text.
  bool ComparePassword(const std::string& Text) const;
  // Takes Other's text and digest and keys a cipher context of its own with
  // the digest, so the copy and Other can be freed in any order and used from
  // different threads.
  void Copy(const TDataPassword* Other);

  TDataSession* Session;
  std::string Password;
  TMD5Digest Digest{};
  void* Cipher = nullptr;
  std::int32_t CipherSize = 0;

 private:
  void FreeCipher();
  void KeyCipher();
};

}  // namespace vorlex
