// The plain body of the server's configuration file while it is built or
// parsed: a growable buffer with a current position, and the typed items the
// body is made of (little-endian integers, 64-bit floats, and texts written
// as a 32-bit length of at most 255 followed by that many bytes).
//
// The typed readers trust nothing they read: an item that runs past the end
// of the body, a text longer than 255 characters or a count that the bytes
// left could not hold raises EConfigCorrupt, so no field is ever written past
// its capacity and no allocation is ever sized by the file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlex {

// A body that cannot be a configuration. The reader treats it as any other
// unreadable file.
class EConfigCorrupt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TConfigBuffer {
 public:
  TConfigBuffer() = default;
  // A body to parse from position 0.
  explicit TConfigBuffer(std::vector<char> Body) : FBody(std::move(Body)) {}

  // Copies the next Count bytes from the position, or only those that
  // remain, advances the position and answers the number copied.
  int Read(void* Buffer, int Count);
  // Writes Count bytes at the position, growing the body as needed, and
  // advances the position; answers Count.
  int Write(const void* Buffer, int Count);

  std::uint8_t ReadByte();
  std::uint16_t ReadWord();
  std::uint32_t ReadLongWord();
  double ReadFloat();
  // A text of at most 255 characters.
  std::string ReadStr();
  // A count of items that each take at least MinItemSize bytes of what is
  // left of the body.
  std::uint32_t ReadCount(int MinItemSize);
  // Flags stored one byte each, nonzero read as true.
  void ReadFlags(bool* Flags, int Count);

  void WriteByte(std::uint8_t Value);
  void WriteWord(std::uint16_t Value);
  void WriteLongWord(std::uint32_t Value);
  void WriteFloat(double Value);
  // Texts longer than 255 characters are cut to 255.
  void WriteStr(const std::string& Text);
  void WriteFlags(const bool* Flags, int Count);

  const std::vector<char>& Body() const { return FBody; }
  std::size_t Remaining() const { return FBody.size() - FPosition; }

 private:
  // Reads exactly Count bytes or raises EConfigCorrupt.
  void ReadExact(void* Buffer, int Count);

  std::vector<char> FBody;
  std::size_t FPosition = 0;
};

}  // namespace vorlex
