// Reading the data header of a table no cursor of this one has open,
// straight from its data file: how delete and rename check that a file is a
// table of this engine whose password the session holds, and how a closed
// cursor reports its table's properties without opening the table (a remote
// cursor's from the server).
#pragma once

#include <string>

#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/storage/datafile/data_header.h"

namespace vorlex {

// The first 512 bytes of the cursor's data file (the temporary data
// extension for a temporary cursor), read inside the file's section; an
// older header comes back converted. 12036 for a file that is too short,
// of an unknown version or with a foreign signature; an encrypted table
// needs its password in the session (the password callback is asked while
// it is missing), else 10498. Password is the table's password (empty for
// a table that is not encrypted).
TDataHeader ReadClosedDataHeader(const TCursorIdentity& Identity, std::string& Password);

// The data header of a closed cursor's table where the table lies: a remote
// session's table is the server's, whose header (and the password its
// session holds for it) the server reads; a local one's is read from its
// data file as above. A remote session never looks for a file of that name
// on this side.
TDataHeader ClosedTableDataHeader(const TCursorIdentity& Identity, std::string& Password);

}  // namespace vorlex
