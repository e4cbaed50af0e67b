// The wire road of a remote cursor's BLOB values: installs the
// implementation of TRemoteBlobRequests that runs each BLOB operation as one
// request on the cursor's connection (cursor_exchange.h), and packs the
// changed values that travel with an append or modify. The cursor's wire
// installs it with itself.
#pragma once

#include <cstdint>

namespace vorlex {

class TCursorExchange;
class TDataCursor;

void InstallRemoteBlobWire();

// The changed values open in Record, as a post of it carries them: a
// count, then per value the server's handle, the internal flag, the length
// and the bytes (none for an empty value, which frees the chain).
void PackChangedBlobs(TCursorExchange& X, TDataCursor& Cursor, const std::uint8_t* Record);

}  // namespace vorlex
