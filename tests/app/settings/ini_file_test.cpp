// The settings file: reading with defaults, writing in place, keeping what
// the program does not know, and replacing the file as a whole.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/settings/ini_file.h"
#include "app/settings/option_settings.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

// Checks the settings file at two levels, each test working on an HRL.ini in its own temporary
// folder. TIniFile gives typed access by section and key; its writes leave the disk alone until
// UpdateFile puts the new text in place. ReadOptionSettings and WriteOptionSettings sit on top and
// turn the [Options] section into a structure with defaults and limits. Expected results are
// compared as whole file texts or read back through a new TIniFile, so they show what reached the
// disk.
TEST(IniFileTest, ReadsKeysOfTheirSectionWithDefaults) {
  TempDir Dir;
  WriteText(Dir / "HRL.ini",
            "; written by hand\r\n[tools]\r\nToolbar = 0\r\n\r\n[Options]\r\n"
            "MinActivity=7\r\nReminderText=Back: to work = now\r\nReminderMinutes=x5\r\n"
            "[Other]\r\nMinActivity=9\r\n");
  const TIniFile File(Dir / "HRL.ini");
  EXPECT_FALSE(File.ReadBool("Tools", "Toolbar", true));
  EXPECT_TRUE(File.ReadBool("Tools", "Statusbar", true));
  // Key case does not matter, but the section does: the answer is 7 from [Options], not the 9
  // under [Other].
  EXPECT_EQ(File.ReadInteger("Options", "minactivity", 1), 7);
  // Only the first equals sign separates key from value; later ones belong to the text.
  EXPECT_EQ(File.ReadString("Options", "ReminderText", ""), "Back: to work = now");
  EXPECT_EQ(File.ReadInteger("Options", "ReminderMinutes", 5), 5);  // does not read
  EXPECT_EQ(File.ReadInteger("Options", "Missing", -3), -3);

  // A file that does not exist is no error: it reads like an empty one.
  const TIniFile Absent(Dir / "none.ini");
  EXPECT_EQ(Absent.ReadString("Options", "SoundFile", "d"), "d");
}

TEST(IniFileTest, WritesKeepUnknownLinesAndReplaceTheFileWhole) {
  TempDir Dir;
  const std::string Name = Dir / "HRL.ini";
  WriteText(Name, "; keep me\n[Tools]\nToolbar=1\nColour=blue\n\n[Mine]\nx=1\n");
  TIniFile File(Name);
  File.WriteBool("Tools", "Toolbar", false);
  // The lower-case name finds the existing [Tools] instead of adding a second section.
  File.WriteBool("tools", "Statusbar", true);
  File.WriteInteger("Options", "MinActivity", 0);
  ASSERT_TRUE(File.UpdateFile());
  // A changed key keeps its place, a new key goes after the last key of its section and before the
  // blank line, and a new section is appended after a blank line of its own.
  EXPECT_EQ(ReadText(Name),
            "; keep me\n[Tools]\nToolbar=0\nColour=blue\nStatusbar=1\n\n[Mine]\nx=1\n\n"
            "[Options]\nMinActivity=0\n");
  // Only the file itself remains: the temporary copy was renamed over it.
  int Entries = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
    ++Entries;
  EXPECT_EQ(Entries, 1);
}

TEST(IniFileTest, AFolderThatCannotBeWrittenKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TempDir Dir;
  const std::string Name = Dir / "HRL.ini";
  WriteText(Name, "[Tools]\nToolbar=1\n");
  TIniFile File(Name);
  File.WriteBool("Tools", "Toolbar", false);
  ::chmod(Dir.Path().c_str(), 0500);
  // Only the folder is read-only; the file keeps its own mode. Writing straight into HRL.ini would
  // therefore still succeed, while a replacement needs a new entry in the folder and fails.
  EXPECT_FALSE(File.UpdateFile());
  ::chmod(Dir.Path().c_str(), 0700);
  EXPECT_EQ(ReadText(Name), "[Tools]\nToolbar=1\n");
}

TEST(OptionSettingsTest, DefaultsLimitsAndRoundTrip) {
  TempDir Dir;
  const std::string Name = Dir / "HRL.ini";
  {
    // Nothing has written the file yet, so these are the pure defaults. The sound path is built
    // from the folder argument, which ends in a slash.
    const TOptionSettings O = ReadOptionSettings(TIniFile(Name), "/opt/hrl/");
    EXPECT_TRUE(O.Skin);
    EXPECT_EQ(O.MinActivity, 1);
    EXPECT_EQ(O.ReminderText, "Hourloom Reminder");
    EXPECT_EQ(O.SoundFile, "/opt/hrl/sounds/chimes.wav");
    EXPECT_EQ(O.ReminderType, 3);
    EXPECT_EQ(O.ReminderMinutes, 5);
    EXPECT_EQ(O.DisplaySecs, 10);
  }
  // Accepted ranges are 1 to 900 minutes and 1 to 45 seconds. A value outside is not clamped but
  // replaced by the default: 901 reads as 5, not 900, and 46 reads as 10, not 45.
  struct TCase {
    const char* Minutes;
    const char* Secs;
    int ReadMinutes, ReadSecs;
  } Cases[] = {{"0", "0", 5, 10},
               {"1", "1", 1, 1},
               {"900", "45", 900, 45},
               {"901", "46", 5, 10},
               {"99999999", "-1", 5, 10}};
  for (const TCase& Case : Cases) {
    WriteText(Name, std::string("[Options]\nReminderMinutes=") + Case.Minutes +
                        "\nDisplaySecs=" + Case.Secs + "\n");
    const TOptionSettings O = ReadOptionSettings(TIniFile(Name), "/");
    EXPECT_EQ(O.ReminderMinutes, Case.ReadMinutes) << Case.Minutes;
    EXPECT_EQ(O.DisplaySecs, Case.ReadSecs) << Case.Secs;
  }

  // Values such as type 0 differ from the default 3, so a setting lost on the way would show up as
  // its default.
  TOptionSettings Changed;
  Changed.StartupMin = true;
  Changed.MinOption = 2;
  Changed.ReminderText = "Zeit für eine Pause";
  Changed.SoundFile = "/home/me/ding.wav";
  Changed.ReminderType = 0;
  {
    TIniFile File(Name);
    WriteOptionSettings(File, Changed);
    ASSERT_TRUE(File.UpdateFile());
  }
  // A new TIniFile reads the values from disk, not from the memory of the object that wrote them.
  const TOptionSettings Read = ReadOptionSettings(TIniFile(Name), "/");
  EXPECT_TRUE(Read.StartupMin);
  EXPECT_EQ(Read.MinOption, 2);
  EXPECT_EQ(Read.ReminderText, "Zeit für eine Pause");
  EXPECT_EQ(Read.SoundFile, "/home/me/ding.wav");
  EXPECT_EQ(Read.ReminderType, 0);
}

}  // namespace
}  // namespace vorlex::testing
