// The registry of BLOB and memo parameter values. A parameter block never
// carries a pointer: a BLOB or memo parameter is a 32-bit length followed by
// the 32-bit registry id of its value, so a block that arrives from a caller
// or across the wire can only name values that were registered here and are
// still alive. The registering side (the query component, the server's
// request handler) keeps the value alive until the execution has bound it.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// Registers a copy of the bytes; the id is never 0 and not handed out again
// while the value lives.
std::uint32_t RegisterParameterValue(const std::string& Bytes);
// Removes the value; an unknown id does nothing.
void UnregisterParameterValue(std::uint32_t Id);
// Copies the value into Bytes; false for an unknown id.
bool LookupParameterValue(std::uint32_t Id, std::string& Bytes);

}  // namespace vorlex
