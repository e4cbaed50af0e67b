// Whether a path the program takes (the data folder, the settings file, a
// file or folder the user chose) is of the kind its use needs, asked before
// anything is written, so that a wrong one is refused with a message naming
// it instead of losing work later. The one place that asks the file system
// what a path is and who may write it, and that makes the program's folders.
//
// Files and folders are judged as the engine judges its table files: by
// their permission bits, for every user alike (root too), so that a file
// nobody may write (or read) and a folder nobody may add to are left alone
// even by a user the system would let through; beyond the bits, the system
// says what this user may do.
#pragma once

#include <string>

namespace vorlex {

// What the program does with a path.
enum class TPathUse {
  // Reads the file: it exists, is no folder, and may be read.
  puReadFile,
  // Writes the file whole (a new file beside it replaces it, or it is made):
  // no folder, not read-only, and its folder takes new files.
  puWriteFile,
  // Makes and changes files in the folder: it exists, is a folder and takes
  // new files.
  puWriteFolder,
};

// Why Path (UTF-8) cannot serve Use, as a clause that names no path but a
// folder above it ("it is a folder", "it is read-only", "its folder /a does
// not exist", "it cannot be written: Permission denied"); empty when it can.
std::string PathUnusableReason(const std::string& Path, TPathUse Use);

// Makes the folder Path (UTF-8) with the folders above it that are missing,
// when nothing stands under that name. Empty when something does (its use
// judges it: PathUnusableReason) or the folder was made; otherwise why it
// could not be made, naming the folder that stopped it ("it cannot be
// created (its folder /a cannot be written: Permission denied)"). A folder
// above it without write permission stops it for root too.
std::string MakeMissingFolder(const std::string& Path);

// The message that refuses a path: Head, the path and the reason
// ("The backup cannot be written to /a/b.bkp: it is a folder.").
std::string PathRefusedText(const std::string& Head, const std::string& Path,
                            const std::string& Reason);

}  // namespace vorlex
