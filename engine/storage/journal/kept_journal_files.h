// The journal files of this process, kept open between units. A unit that
// ends (committed or rolled back) cuts its journal file to no bytes and
// leaves it open here, so that the table's next unit writes into the same
// file again instead of making a file and deleting it for every commit.
//
// An empty journal file asks for no rollback: whoever finds one, in this
// process or another, leaves it alone (it is no hot journal), and nothing
// of a table is ever written while its journal is empty. The rules that keep
// a kept file exactly as safe as a file made anew for each unit:
// - a kept file is used again only while its name still leads to it (a
//   process may delete the name or make a new file under it in between);
//   otherwise it is closed and the file at the name opened or made;
// - journal files are held open shared, so that a process keeping one never
//   shuts another writer of the table out of it;
// - a journal that may be kept elsewhere is emptied in place, and deleted
//   only when no opener holds it (the delete asks for its exclusive share
//   lock), so that no writer is ever left writing a file without a name.
// Every call is made while holding the table's write lock (or opening it
// exclusively): no other writer runs a unit of the table meanwhile.
#pragma once

#include <memory>
#include <string>

#include "engine/foundation/enginefiles/engine_file.h"

namespace vorlex {

// The journal file of that name, open and empty, ready for a unit: the kept
// one when its name still leads to it, else the file at the name (emptied)
// or a new one. Raises when the file can be neither opened nor made, and
// (11013) when it would have to be made in a folder whose permission bits
// take no new entry.
std::unique_ptr<TEngineFile> OpenJournalFile(const std::string& FileName);

// Cuts the journal file of a unit that ended to no bytes (for the first
// member of a unit: its commit point). Raises when the cut fails, leaving
// the journal whole.
void EmptyJournalFile(TEngineFile& File);

// Keeps the emptied journal file of a unit that ended open for the next.
void KeepJournalFile(std::unique_ptr<TEngineFile> File);

// The journal file of that name opened shared to be read; null when there
// is none.
std::unique_ptr<TEngineFile> OpenJournalToRead(const std::string& FileName);

// Closes the kept file of that name, if any, leaving the file where it is.
void DropKeptJournal(const std::string& FileName);

// A journal with bytes lies at that name: a unit of a live writer, or one
// that a dead writer left. One stat; an empty file or none answers false.
bool JournalIsLive(const std::string& FileName);

// A journal whose work is done (rolled back, or found to need nothing):
// emptied in place and flushed, then deleted unless another opener holds it.
void RetireJournal(const std::string& FileName);

// The table is closed in this process: closes its kept file, if any, and
// deletes the journal file when it is empty and no other opener holds it.
void ReleaseJournalFile(const std::string& FileName);

}  // namespace vorlex
