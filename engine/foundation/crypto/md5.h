// MD5 message digest (RFC 1321): signatures, password digests and record
// hashes. Streaming context plus one-shot helpers; independent of the engine
// object so that the engine itself can digest its signature.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorlex {

// The 16-byte digest exactly as RFC 1321 lays it out.
using TMD5Digest = std::array<std::uint8_t, 16>;

// Running state of one digest computation.
struct TMD5Context {
  std::uint32_t State[4];
  std::uint64_t Length;  // bytes hashed so far
  std::uint8_t Pending[64];
};

void MD5Init(TMD5Context& Context);
void MD5Update(TMD5Context& Context, const void* Buffer, std::size_t Count);
TMD5Digest MD5Final(TMD5Context& Context);

TMD5Digest MD5Buffer(const void* Buffer, int Count);
TMD5Digest MD5String(const std::string& Text);
bool MD5DigestCompare(const TMD5Digest& Left, const TMD5Digest& Right);
// 32 upper-case hexadecimal digits, byte 0 first.
std::string MD5DigestToString(const TMD5Digest& Digest);

}  // namespace vorlex
