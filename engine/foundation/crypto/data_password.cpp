/*
 * Holds a password's text, digest and keyed cipher in step: the digest is computed before
 * KeyCipher runs because it is the cipher's key. Until a cipher has been keyed, CompareDigest
 * answers false.
 */
#include "engine/foundation/crypto/data_password.h"

#include <cstring>

#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/os/os_memory.h"

namespace vorlex {

TDataPassword::TDataPassword(TDataSession* ASession) : Session(ASession) {}

TDataPassword::~TDataPassword() {
  FreeCipher();
}

void TDataPassword::FreeCipher() {
  // With a size of 0 the context is not this object's to free, so the pointer is only dropped.
  if (CipherSize > 0) DeAllocMem(Cipher);
  Cipher = nullptr;
  CipherSize = 0;
}

void TDataPassword::KeyCipher() {
  FreeCipher();
  // FreeCipher has already cleared the fields, so if CryptoInit throws, the destructor does not
  // free the old context twice.
  void* NewCipher = nullptr;
  int NewSize = 0;
  CryptoInit(Digest.data(), int(Digest.size()), NewCipher, NewSize);
  Cipher = NewCipher;
  CipherSize = NewSize;
}

void TDataPassword::Initialize(const std::string& APassword) {
  Password = APassword;
  Digest = MD5String(Password);
  KeyCipher();
}

bool TDataPassword::CompareDigest(const TMD5Digest& Stored) const {
  if (Cipher == nullptr) return false;
  char Copy[16];
  std::memcpy(Copy, Stored.data(), sizeof(Copy));
  Decrypt(Cipher, Copy, int(sizeof(Copy)));
  return std::memcmp(Copy, Digest.data(), sizeof(Copy)) == 0;
}

bool TDataPassword::ComparePassword(const std::string& Text) const {
  return Text == Password;
}

void TDataPassword::Copy(const TDataPassword* Other) {
  if (Other == this) return;
  Password = Other->Password;
  Digest = Other->Digest;
  if (Other->Cipher != nullptr) {
    KeyCipher();
  } else {
    FreeCipher();
  }
}

}  // namespace vorlex
