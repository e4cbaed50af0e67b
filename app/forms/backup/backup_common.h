// What the backup and the restore form share: the names of the database's
// tables, the compression of every backup, the failure message, the wait
// cursor and where their file dialogs start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlex {

class TDM;

// Every backup the application writes is compressed at this level.
inline constexpr std::uint8_t BackupCompression = 6;

inline constexpr const char* BackupFailedText =
    "Backup has failed!\n\nPlease see view the Backup Log!";

// The tables of database "Tallybook" as its session lists them; engine
// errors propagate.
std::vector<std::string> TallybookTableNames(TDM& DM);

// The file dialog kinds of the backup forms: backups are saved and opened
// in one folder, logs in their own (see file_folders.h).
inline constexpr const char* BackupFolderKind = "backup";
inline constexpr const char* BackupLogFolderKind = "backup log";

// The hourglass while it lives.
class TWaitCursor {
 public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
  // Back to the normal cursor before the scope ends (once).
  void Restore();

 private:
  bool FActive = true;
};

}  // namespace vorlex
