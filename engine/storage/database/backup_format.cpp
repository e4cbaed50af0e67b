/*
 * Writes and reads the header of a backup file and the basic values it is built from. Numbers are
 * stored low byte first, strings as a length byte and their bytes. WriteBackupHeader and
 * ReadBackupHeader must keep the same field order, since nothing in the stored data marks where a
 * field begins. Writing starts at the current file position, while reading goes to the start of
 * the file and ends just after the last table name.
 */
#include "engine/storage/database/backup_format.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"

namespace vorlex {

namespace {

// Shifting the bytes out makes the result independent of the machine's byte order: a 32-bit 258 is
// written as 2, 1, 0, 0.
template <typename T>
void WriteLittleEndian(TEngineFile& File, T Value) {
  std::array<std::uint8_t, sizeof(T)> Bytes{};
  auto Bits = static_cast<std::uint64_t>(Value);
  for (std::uint8_t& Byte : Bytes) {
    Byte = static_cast<std::uint8_t>(Bits & 0xFF);
    Bits >>= 8;
  }
  File.Write(Bytes.data(), static_cast<int>(Bytes.size()));
}

template <typename T>
T ReadLittleEndian(TEngineFile& File) {
  std::array<std::uint8_t, sizeof(T)> Bytes{};
  File.Read(Bytes.data(), static_cast<int>(Bytes.size()), false);
  std::uint64_t Bits = 0;
  // Runs from the last byte to the first, so that 2, 1, 0, 0 builds up to 1 and then 1 x 256 + 2 =
  // 258.
  for (std::size_t Index = Bytes.size(); Index > 0; --Index) Bits = (Bits << 8) | Bytes[Index - 1];
  return static_cast<T>(Bits);
}

}  // namespace

// A backup passes with this engine's own digest or with the digest of the common signature.
bool AcceptedBackupDigest(const TMD5Digest& Digest, const TMD5Digest& EngineDigest) {
  return Digest == EngineDigest || Digest == MD5String(BackupCommonSignature);
}

void WriteBackupString(TEngineFile& File, const std::string& Text) {
  // Longer text is cut without an error. The limit must not exceed 255, or the length byte below
  // would not match the bytes written.
  const std::size_t Length = std::min(Text.size(), MaxBackupStringLength);
  const auto LengthByte = static_cast<std::uint8_t>(Length);
  File.Write(&LengthByte, 1);
  if (Length > 0) File.Write(Text.data(), static_cast<int>(Length));
}

void WriteBackupInt32(TEngineFile& File, std::int32_t Value) {
  WriteLittleEndian(File, static_cast<std::uint32_t>(Value));
}

void WriteBackupInt64(TEngineFile& File, std::int64_t Value) {
  WriteLittleEndian(File, static_cast<std::uint64_t>(Value));
}

std::string ReadBackupString(TEngineFile& File) {
  std::uint8_t Length = 0;
  File.Read(&Length, 1, false);
  std::string Text(Length, '\0');
  // An empty string is its length byte alone, so nothing more is read for it.
  if (Length > 0) File.Read(Text.data(), Length, false);
  return Text;
}

std::int32_t ReadBackupInt32(TEngineFile& File) {
  return static_cast<std::int32_t>(ReadLittleEndian<std::uint32_t>(File));
}

std::int64_t ReadBackupInt64(TEngineFile& File) {
  return static_cast<std::int64_t>(ReadLittleEndian<std::uint64_t>(File));
}

void WriteBackupHeader(TEngineFile& File, const TBackupHeader& Header) {
  File.Write(Header.SignatureDigest.data(), static_cast<int>(Header.SignatureDigest.size()));
  WriteBackupInt64(File, BackupFormatVersion);
  // The date is stored as its bit pattern, not converted to a whole number, so it reads back
  // exactly.
  std::uint64_t DateBits = 0;
  static_assert(sizeof(DateBits) == sizeof(Header.DateTime));
  std::memcpy(&DateBits, &Header.DateTime, sizeof(DateBits));
  WriteLittleEndian(File, DateBits);
  WriteBackupString(File, Header.Description);
  WriteBackupInt32(File, static_cast<std::int32_t>(Header.TableNames.size()));
  for (const std::string& Name : Header.TableNames) WriteBackupString(File, Name);
}

void ReadBackupHeader(TEngineFile& File, const TMD5Digest& EngineDigest, TBackupHeader& Header) {
  File.Seek(0, 0);
  TMD5Digest Digest{};
  // This read passes true and tests the count itself, so a file too short for a digest gets the
  // bad signature error as well.
  const int Count = File.Read(Digest.data(), static_cast<int>(Digest.size()), true);
  if (Count != static_cast<int>(Digest.size()) || !AcceptedBackupDigest(Digest, EngineDigest)) {
    RaiseEngineError(VORLEX_BADSIGNATURE, {.TableName = File.FileName});
  }
  Header.SignatureDigest = Digest;
  // The version tells readers nothing they act on.
  (void)ReadBackupInt64(File);
  const auto DateBits = ReadLittleEndian<std::uint64_t>(File);
  std::memcpy(&Header.DateTime, &DateBits, sizeof(DateBits));
  Header.Description = ReadBackupString(File);
  const std::int32_t TableCount = ReadBackupInt32(File);
  if (TableCount < 0) RaiseEngineError(VORLEX_BADSIGNATURE, {.TableName = File.FileName});
  // Names are appended below, so any left in Header from earlier use must go first.
  Header.TableNames.clear();
  // Every name takes at least its length byte, so a count larger than the
  // file ends in the read error, never in an oversized list.
  for (std::int32_t Index = 0; Index < TableCount; ++Index) {
    Header.TableNames.push_back(ReadBackupString(File));
  }
}

}  // namespace vorlex
