// What a data file needs from the table that owns it beyond the page cache's
// needs: checking the stored password digest of an encrypted table. The table
// implements it and hands itself to its three files.
#pragma once

#include "engine/foundation/cache/cache_table.h"
#include "engine/foundation/crypto/md5.h"

namespace vorlex {

class TDataFileOwner : public TCacheTable {
 public:
  // Finds the password whose key deciphers Stored into its own digest and
  // makes it the table's cipher; raises 10498 when no password fits.
  virtual void VerifyDigest(const TMD5Digest& Stored) = 0;
};

}  // namespace vorlex
