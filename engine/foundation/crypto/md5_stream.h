// MD5 digests of whole streams and files, read in pieces of 4096 bytes.
#pragma once

#include <istream>
#include <string>

#include "engine/foundation/crypto/md5.h"

namespace vorlex {

// Digest of the whole stream from position 0; the stream's position (and its
// state flags) are restored afterwards, also when reading fails.
TMD5Digest MD5Stream(std::istream& Stream);

// Opens the file read-only (shared) and digests it. A file that cannot be
// opened or read raises the engine error of the system's reason, with the
// file name as the table context.
TMD5Digest MD5File(const std::string& FileName);

}  // namespace vorlex
