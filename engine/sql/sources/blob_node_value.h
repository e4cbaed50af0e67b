// Reads a BLOB field of a record whole into an expression node, for the
// field callbacks of source tables and of canned results alike.
#pragma once

#include <cstdint>

namespace vorlex {

class TDataCursor;
struct TExpToken;
struct TFieldDefinition;

// Fills Node with the whole BLOB of Definition's field in Record, read through
// Cursor; a memo is closed by a 0 byte, which its data size counts. A node
// already marked NULL gets the field's empty value. The BLOB is freed on every
// exit.
void ReadBlobIntoNode(TDataCursor& Cursor, const TFieldDefinition& Definition, std::uint8_t* Record,
                      TExpToken& Node);

}  // namespace vorlex
