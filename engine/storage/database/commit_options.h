// Options of a database's commit (TDataDirectory::CommitTransaction): how
// far the changes go, whether the transaction goes on, and whether a remote
// database asks its server.
#pragma once

namespace vorlex {

struct TCommitOptions {
  // The changes reach the disk as well: the operating system flushes the
  // files written.
  bool ForceFlush = false;
  // The transaction ends with the commit; false keeps the tables in it.
  bool End = true;
  // A remote database's commit stays local: no request to its server.
  bool NoServerRequest = false;
};

}  // namespace vorlex
