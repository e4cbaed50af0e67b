// Configuration files made and taken apart by hand, outside the code under
// test: plain bodies item by item as the file format lays them out, packed
// with zlib's compress2 at level 9 and enciphered block by block with the
// Blowfish cipher in CBC mode under the MD5 digest of the password, and the
// reverse with zlib's uncompress.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/foundation/crypto/blowfish.h"
#include "engine/foundation/crypto/md5.h"

namespace vorlex::testing {

// A plain body, item by item, little-endian.
class TBodyImage {
 public:
  TBodyImage& Byte(std::uint8_t Value) { return Raw(&Value, 1); }
  TBodyImage& Word(std::uint16_t Value) { return Raw(&Value, 2); }
  TBodyImage& LongWord(std::uint32_t Value) { return Raw(&Value, 4); }
  TBodyImage& Float(double Value) { return Raw(&Value, 8); }
  TBodyImage& Str(const std::string& Text) {
    LongWord(static_cast<std::uint32_t>(Text.size()));
    return Raw(Text.data(), Text.size());
  }
  TBodyImage& Flags(std::initializer_list<bool> Values) {
    for (bool Value : Values) Byte(Value ? 1 : 0);
    return *this;
  }
  const std::string& Bytes() const { return FBytes; }

 private:
  TBodyImage& Raw(const void* Data, std::size_t Size) {
    FBytes.append(static_cast<const char*>(Data), Size);
    return *this;
  }
  std::string FBytes;
};

inline void CipherBlocks(std::string& Bytes, std::size_t From, const std::string& Password,
                         bool Encipher) {
  const TMD5Digest Key = MD5String(Password);
  TBlowfishData Data;
  BFInit(Data, Key.data(), static_cast<int>(Key.size()), nullptr);
  for (std::size_t At = From; At + 8 <= Bytes.size(); At += 8) {
    if (Encipher) {
      BFEncrypt(Data, Bytes.data() + At, Bytes.data() + At);
    } else {
      BFDecrypt(Data, Bytes.data() + At, Bytes.data() + At);
    }
  }
}

// A whole file: the version, then the body compressed and enciphered.
inline std::string EncipheredFile(const std::string& Plain, const std::string& Password,
                                  std::int64_t Version = 42500) {
  uLongf Size = compressBound(static_cast<uLong>(Plain.size()));
  std::string Packed(Size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(Packed.data()), &Size,
                reinterpret_cast<const Bytef*>(Plain.data()), static_cast<uLong>(Plain.size()),
                9) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  Packed.resize(Size);
  std::string File(8, '\0');
  std::memcpy(File.data(), &Version, 8);
  File += Packed;
  CipherBlocks(File, 8, Password, true);
  return File;
}

// The plain body of a whole file; throws when it does not inflate.
inline std::string PlainBody(std::string File, const std::string& Password) {
  CipherBlocks(File, 8, Password, false);
  for (uLongf Limit = 1 << 16; Limit <= (1u << 26); Limit *= 4) {
    std::string Plain(Limit, '\0');
    uLongf Size = Limit;
    const int Result = uncompress(reinterpret_cast<Bytef*>(Plain.data()), &Size,
                                  reinterpret_cast<const Bytef*>(File.data() + 8),
                                  static_cast<uLong>(File.size() - 8));
    if (Result == Z_OK) {
      Plain.resize(Size);
      return Plain;
    }
    if (Result != Z_BUF_ERROR) break;
  }
  throw std::runtime_error("body does not inflate");
}

inline std::int64_t FileVersionOf(const std::string& File) {
  std::int64_t Version = 0;
  if (File.size() >= 8) std::memcpy(&Version, File.data(), 8);
  return Version;
}

}  // namespace vorlex::testing
