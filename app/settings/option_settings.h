// The "Options" section of the settings file: one field per key, named after
// it, with the defaults that hold when a key is missing. The Options form
// edits ReminderMinutes within 1 to 900 and DisplaySecs within 1 to 45; a
// file holding a value outside those limits reads the default instead, so
// that a hand-edited 0 cannot make the reminder run without pause.
#pragma once

#include <cstdint>
#include <string>

#include "app/settings/ini_file.h"

namespace vorlex {

inline constexpr const char* OptionsSection = "Options";
inline constexpr const char* ToolsSection = "Tools";

struct TOptionSettings {
  bool Skin = true;
  bool StartupMin = false;
  std::int32_t MinOption = 0;    // 0 close, 1 ask, 2 minimise
  std::int32_t MinActivity = 1;  // minutes below which STOP asks
  bool DisplayText = true;
  std::string ReminderText = "Hourloom Reminder";
  bool PlaySound = true;
  std::string SoundFile;          // default: the program folder's sounds/chimes.wav
  std::int32_t ReminderType = 3;  // 0 timing, 1 idle, 2 always, 3 never
  std::int32_t ReminderMinutes = 5;
  std::int32_t DisplaySecs = 10;
};

// The default sound of a program folder (which ends with a separator).
std::string DefaultSoundFile(const std::string& ProgramFolder);

// Reads the "Options" keys; missing keys give the defaults above.
TOptionSettings ReadOptionSettings(const TIniFile& File, const std::string& ProgramFolder);
// Writes the eleven "Options" keys into the file's lines (not to disk).
void WriteOptionSettings(TIniFile& File, const TOptionSettings& Options);

}  // namespace vorlex
