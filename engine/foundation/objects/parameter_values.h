// The registry of BLOB and memo parameter values. A parameter block never
// carries a pointer: a BLOB or memo value (and a string too long to pass in
// place) is a 32-bit length followed by the 32-bit id of a copy of its
// bytes, a safe object of the process's registry of live objects. A block
// that arrives from a caller, a custom-function call or across the wire can
// therefore only name values that were registered and are still alive. The
// registering side (the query component, the evaluator calling a custom
// function, the server's request handler) keeps the copy alive until the
// receiver has read it, then unregisters it.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// Registers a copy of the bytes; the id is never 0 and not handed out again
// while the value lives.
std::uint32_t RegisterParameterValue(const std::string& Bytes);
// Frees the value; an id that names no value (or another kind of object)
// does nothing.
void UnregisterParameterValue(std::uint32_t Id);
// Copies the value into Bytes; false for an id that names no value.
bool LookupParameterValue(std::uint32_t Id, std::string& Bytes);

}  // namespace vorlex
