// The byte-wise scrambler that tables and server configurations of versions
// before 4.00 were written with; the upgrade of older tables and the server's
// reading of an older configuration unscramble with it. Scrambling and
// unscrambling are the same operation.
#pragma once

#include <cstdint>

namespace vorlex {

// Each byte is XOR-ed with both key bytes; after each byte Key1 goes up and
// Key2 down by one (modulo 256). A length whose low 16 bits are 0 leaves the
// buffer unchanged.
void V123EncryptBuffer(char* Buffer, std::int32_t Length, std::uint8_t Key1, std::uint8_t Key2);
void V123DecryptBuffer(char* Buffer, std::int32_t Length, std::uint8_t Key1, std::uint8_t Key2);

}  // namespace vorlex
