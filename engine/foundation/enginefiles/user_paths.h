// Checks of the paths a user hands the engine for a file or a folder (a
// backup file, a text file to import or export, a database's folder), made
// before anything is made, changed or read there. A path of the wrong kind
// is refused with the engine error that names the path the user knows,
// never a file the engine would have made under a name of its own. Nothing
// is opened, so a pipe never blocks a check.
#pragma once

#include <string>

namespace vorlex {

// A file to be read: 11010 when nothing stands there (or a part of the path
// above it is a file), 11013 for a folder, 11023 for a pipe or device.
void CheckFileToRead(const std::string& FileName);

// A file to be created or replaced: 11013 when a folder stands there, 11023
// for a pipe or device, 11010 when its folder is missing or a file. A missing
// file passes, and so does a file, which is replaced.
void CheckFileToWrite(const std::string& FileName);

struct TFolderCheck {
  // What the errors call the folder, as database and table name alike (a
  // server's database goes by its name, not its path). Empty: the path.
  std::string ShownName{};
  // Whether a missing folder passes: a database opened on one is read-only,
  // and only a table made there fails.
  bool MayBeMissing = false;
};

// The folder of a database: 11013 when something else stands there, 11010
// when it is missing or a part of the path above it is a file. An empty path
// is the current folder and passes.
void CheckFolder(const std::string& Path, const TFolderCheck& Options = {});

}  // namespace vorlex
