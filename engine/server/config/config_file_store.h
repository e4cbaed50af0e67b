// How the configuration's files reach the disk so that a crash or a failed
// write at any moment leaves each file either whole as it was or whole as it
// is meant to be: the new content is written under a name of its own beside
// the file (the file's name with ".writing" added), created private to the
// server's user (mode 0600, as the files hold passwords), flushed, and put in
// place of the file with one renaming step, after which the directory is
// flushed. A leftover of an earlier, interrupted write is emptied first. A
// file that is a symbolic link stays one: the file it leads to is the one
// replaced, its new content written beside it.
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

// Raised when a file the configuration is kept in is of the wrong kind.
class EConfigFileKind : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises EConfigFileKind, naming it and why, for the first of the files of
// the configuration file FileName (the file, its previous copy, its lock
// and the names they are written under) that is there as anything but a
// regular file (a folder, a FIFO, a device), or lies below a file, and for
// a symbolic link that leads nowhere where the server makes a file (the
// lock, the names written under). A server that started on such a file
// would run on the default configuration and lose every change, or keep no
// other server out. Makes and changes nothing.
void CheckConfigFileKinds(const std::string& FileName);

// A digest of the bytes of the file Name (32 hexadecimal digits); empty when
// there is no such file. Raises the engine error of a failing read. Tells
// whether a file is still what it was.
std::string FileContentDigest(const std::string& Name);
// The same digest of Bytes: what FileContentDigest says of a file that holds
// them.
std::string BytesDigest(const std::vector<char>& Bytes);

// Why the configuration cannot be saved to FileName, naming the path; empty
// when it can: its folder is missing or cannot be written (also a folder
// without a write permission bit, for every user), the file or its
// previous copy is read-only (no write permission bit), or one of its files
// is of the wrong kind (CheckConfigFileKinds).
std::string ConfigSaveProblem(const std::string& FileName);

// The lock of a configuration file. Two servers on one file would each
// write their own configuration over the other's, and what was changed
// through one would be lost when the other saved; so a server takes this
// before it reads its file and keeps it until it has written the file for
// the last time, and no configuration is saved without it. The lock is the
// kernel's lock on the file beside it (ConfigLockFileName: empty, made
// private to the user when missing). The kernel drops it with its holder,
// however that ends, so a server that was killed keeps no other out. A lock
// file this holder made goes with it unless the holder was told to keep it
// (Keep: the server has served), so that a start that is refused leaves the
// folder as it was; one that was there before stays.
class TConfigFileLock {
 public:
  // Takes the lock (Take). Where the lock's file is missing and no
  // configuration can be saved (ConfigSaveProblem: the folder is missing or
  // cannot be written), nothing is made and nothing is held: no server can
  // save this configuration either, and the holder takes the lock when it
  // can save.
  explicit TConfigFileLock(const std::string& FileName);
  // Releases.
  ~TConfigFileLock();
  TConfigFileLock(const TConfigFileLock&) = delete;
  TConfigFileLock& operator=(const TConfigFileLock&) = delete;

  bool Held() const { return FHandle != -1; }
  // Another server took the lock's name while this holder held it (Watch):
  // for good, this holder holds nothing and takes nothing.
  bool Lost() const { return FLost; }

  // What Watch found.
  enum class TWatch {
    // Not held, or the lock's name still leads to the file locked.
    Kept,
    // The name's file was removed, replaced or renamed over: the file now at
    // the name (made anew when missing) is locked instead, before another
    // server can start on it.
    TakenBack,
    // Another holder has locked the file now at the name: Lost.
    TakenByAnother,
    // The name leads to nothing that can be locked now (a folder put in its
    // place, a folder that takes no files): tried again at the next look.
    Astray
  };
  // Whether the lock held still keeps other servers out: a lock is the
  // kernel's lock of one file, and a server that starts finds the lock by
  // its name, so a lock file removed or replaced while it is held lets a
  // second server start beside this one. Looked at often (every second),
  // so that the name is taken back before another server comes.
  TWatch Watch();
  // Takes the lock when it is not held. Raises EConfigFileInUse, naming the
  // folder and the file, when another holder (in this process or another)
  // has it, and the engine error of the failing system call when it cannot
  // be taken for another reason. Nothing is written in either case.
  void Take();
  // Lets the lock go, so that another server may have the file.
  void Release();
  // The lock file stays when the lock is let go.
  void Keep() { FKept = true; }

 private:
  std::string FFileName;
  std::string FLockName;
  // The file locked is still the one at the lock's name.
  bool StillNamed() const;

  std::int32_t FHandle = -1;
  bool FMade = false;
  bool FKept = false;
  bool FLost = false;
};

}  // namespace vorlex
