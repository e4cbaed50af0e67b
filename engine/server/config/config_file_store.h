// How the configuration's files reach the disk so that a crash or a failed
// write at any moment leaves each file either whole as it was or whole as it
// is meant to be: the new content is written under a name of its own beside
// the file (the file's name with ".writing" added), created private to the
// server's user (mode 0600, as the files hold passwords), flushed, and put in
// place of the file with one renaming step, after which the directory is
// flushed. A leftover of an earlier, interrupted write is emptied first.
//
// Failures raise the engine error of the failing system call with the file
// name; the files in place are then untouched and no staging file remains.
//
// TConfigFileLock keeps a configuration file to one server at a time.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlex {

// Makes Bytes the whole content of Name.
void ReplaceFileWhole(const std::string& Name, const std::vector<char>& Bytes);

// Makes a copy of the whole file Source the whole content of Target.
void CopyFileWhole(const std::string& Source, const std::string& Target);

// Raised when another server holds the configuration file.
class EConfigFileInUse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The lock of a configuration file, held for the holder's life. Two servers
// on one file would each write their own configuration over the other's,
// and what was changed through one would be lost when the other saved; so a
// server takes this before it reads its file and keeps it until it has
// written the file for the last time. The lock is the kernel's lock on the
// file beside it (ConfigLockFileName: empty, made private to the user when
// missing, and left in place: removing it could let a starting server lock
// a file of that name made anew while another holds the old one). The
// kernel drops it with its holder, however that ends, so a server that was
// killed keeps no other out.
class TConfigFileLock {
 public:
  // Raises EConfigFileInUse, naming the folder and the file, when another
  // holder (in this process or another) has the lock, and the engine error
  // of the failing system call when the lock's file is there but cannot be
  // opened. Nothing is written in either case. Where the lock's file is
  // missing and cannot be made (a missing or read-only folder), nothing is
  // held: no configuration can be saved there by any server.
  explicit TConfigFileLock(const std::string& FileName);
  ~TConfigFileLock();
  TConfigFileLock(const TConfigFileLock&) = delete;
  TConfigFileLock& operator=(const TConfigFileLock&) = delete;

 private:
  std::int32_t FHandle = -1;
};

}  // namespace vorlex
