/*
 * Moves the options between their struct and the "Options" lines of a TIniFile. Reading falls back
 * to the struct's own initial values, so each default is stated once, except the sound file, which
 * depends on the program folder. Writing changes only the lines in memory; the caller must still
 * call UpdateFile to keep them.
 */
#include "app/settings/option_settings.h"

namespace vorlex {

namespace {

// Replaces an outlying value rather than moving it to the nearest limit: ReminderMinutes=0 or 901
// reads as 5, not as 1 or 900.
std::int32_t Within(std::int32_t Value, std::int32_t Low, std::int32_t High, std::int32_t Default) {
  return Value < Low || Value > High ? Default : Value;
}

}  // namespace

std::string DefaultSoundFile(const std::string& ProgramFolder) {
  return ProgramFolder + "sounds/chimes.wav";
}

TOptionSettings ReadOptionSettings(const TIniFile& File, const std::string& ProgramFolder) {
  const TOptionSettings D;
  TOptionSettings O;
  const char* S = OptionsSection;
  O.Skin = File.ReadBool(S, "Skin", D.Skin);
  O.StartupMin = File.ReadBool(S, "StartupMin", D.StartupMin);
  O.MinOption = File.ReadInteger(S, "MinOption", D.MinOption);
  O.MinActivity = File.ReadInteger(S, "MinActivity", D.MinActivity);
  O.DisplayText = File.ReadBool(S, "DisplayText", D.DisplayText);
  O.ReminderText = File.ReadString(S, "ReminderText", D.ReminderText);
  O.PlaySound = File.ReadBool(S, "PlaySound", D.PlaySound);
  // The default applies only when the key is missing; a line "SoundFile=" reads as an empty name.
  O.SoundFile = File.ReadString(S, "SoundFile", DefaultSoundFile(ProgramFolder));
  O.ReminderType = File.ReadInteger(S, "ReminderType", D.ReminderType);
  O.ReminderMinutes =
      Within(File.ReadInteger(S, "ReminderMinutes", D.ReminderMinutes), 1, 900, D.ReminderMinutes);
  O.DisplaySecs = Within(File.ReadInteger(S, "DisplaySecs", D.DisplaySecs), 1, 45, D.DisplaySecs);
  return O;
}

// Values are written unchecked, so one outside the limits for ReminderMinutes or DisplaySecs comes
// back as the default at the next read.
void WriteOptionSettings(TIniFile& File, const TOptionSettings& O) {
  const char* S = OptionsSection;
  File.WriteBool(S, "Skin", O.Skin);
  File.WriteBool(S, "StartupMin", O.StartupMin);
  File.WriteInteger(S, "MinOption", O.MinOption);
  File.WriteInteger(S, "MinActivity", O.MinActivity);
  File.WriteBool(S, "DisplayText", O.DisplayText);
  File.WriteString(S, "ReminderText", O.ReminderText);
  File.WriteBool(S, "PlaySound", O.PlaySound);
  File.WriteString(S, "SoundFile", O.SoundFile);
  File.WriteInteger(S, "ReminderType", O.ReminderType);
  File.WriteInteger(S, "ReminderMinutes", O.ReminderMinutes);
  File.WriteInteger(S, "DisplaySecs", O.DisplaySecs);
}

}  // namespace vorlex
