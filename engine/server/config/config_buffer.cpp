/*
 * Moves typed values in and out of a byte vector through one position shared by reading and
 * writing. Typed readers pass through ReadExact, which turns a short Read into EConfigCorrupt; the
 * writers end in Write. Items carry no type marks, so they must be read in the order they were
 * written.
 */
#include "engine/server/config/config_buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/foundation/os/short_string.h"

namespace vorlex {

namespace {

// Items are little-endian; so are the machines the engine runs on.
static_assert(std::endian::native == std::endian::little);

}  // namespace

int TConfigBuffer::Read(void* Buffer, int Count) {
  if (Count <= 0) return 0;
  // FPosition never passes the end of the body, so the unsigned subtraction in Remaining() cannot
  // wrap.
  const std::size_t Copied = std::min(static_cast<std::size_t>(Count), Remaining());
  if (Copied > 0) std::memcpy(Buffer, FBody.data() + FPosition, Copied);
  FPosition += Copied;
  return static_cast<int>(Copied);
}

int TConfigBuffer::Write(const void* Buffer, int Count) {
  if (Count <= 0) return 0;
  const std::size_t End = FPosition + static_cast<std::size_t>(Count);
  // Grows only when needed: 4 bytes written at position 6 of an 8-byte body make it 10 long, while
  // a write inside the body overwrites and keeps the tail.
  if (End > FBody.size()) FBody.resize(End);
  std::memcpy(FBody.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = End;
  return Count;
}

void TConfigBuffer::ReadExact(void* Buffer, int Count) {
  // On failure the remaining bytes are already consumed. A Count of 0 passes, which empty texts
  // rely on.
  if (Read(Buffer, Count) != Count) throw EConfigCorrupt("configuration body ends early");
}

std::uint8_t TConfigBuffer::ReadByte() {
  std::uint8_t Value = 0;
  ReadExact(&Value, 1);
  return Value;
}

std::uint16_t TConfigBuffer::ReadWord() {
  std::uint16_t Value = 0;
  ReadExact(&Value, 2);
  return Value;
}

std::uint32_t TConfigBuffer::ReadLongWord() {
  std::uint32_t Value = 0;
  ReadExact(&Value, 4);
  return Value;
}

double TConfigBuffer::ReadFloat() {
  double Value = 0;
  ReadExact(&Value, 8);
  return Value;
}

std::string TConfigBuffer::ReadStr() {
  const std::uint32_t Length = ReadLongWord();
  if (Length > MaxShortStringLength) throw EConfigCorrupt("configuration text too long");
  std::string Text(Length, '\0');
  ReadExact(Text.data(), static_cast<int>(Length));
  return Text;
}

std::uint32_t TConfigBuffer::ReadCount(int MinItemSize) {
  const std::uint32_t Count = ReadLongWord();
  // Dividing avoids overflow from a huge Count: with 20 bytes left and items of 8, the limit is 2
  // and a count of 3 raises.
  if (Count > Remaining() / static_cast<std::size_t>(std::max(MinItemSize, 1))) {
    throw EConfigCorrupt("configuration count beyond the body");
  }
  return Count;
}

void TConfigBuffer::ReadFlags(bool* Flags, int Count) {
  for (int I = 0; I < Count; ++I) Flags[I] = ReadByte() != 0;
}

void TConfigBuffer::WriteByte(std::uint8_t Value) {
  Write(&Value, 1);
}

void TConfigBuffer::WriteWord(std::uint16_t Value) {
  Write(&Value, 2);
}

void TConfigBuffer::WriteLongWord(std::uint32_t Value) {
  Write(&Value, 4);
}

void TConfigBuffer::WriteFloat(double Value) {
  Write(&Value, 8);
}

void TConfigBuffer::WriteStr(const std::string& Text) {
  // Cut first so that the stored length matches the bytes and ReadStr accepts it: 300 characters
  // become 4 + 255 bytes.
  const std::string Cut = ShortString(Text);
  WriteLongWord(static_cast<std::uint32_t>(Cut.size()));
  Write(Cut.data(), static_cast<int>(Cut.size()));
}

void TConfigBuffer::WriteFlags(const bool* Flags, int Count) {
  for (int I = 0; I < Count; ++I) WriteByte(Flags[I] ? 1 : 0);
}

}  // namespace vorlex
