// The application's settings file as a user edits it by hand: an input is
// the file. Its options are read, written back over its lines, the file
// is replaced, and reading it again gives the same options.
#include <string>
#include <vector>

#include "app/settings/ini_file.h"
#include "app/settings/option_settings.h"
#include "fuzz/support/fuzz_harness.h"

namespace vorlex::fuzz {
namespace {

bool Same(const TOptionSettings& A, const TOptionSettings& B) {
  return A.Skin == B.Skin && A.StartupMin == B.StartupMin && A.MinOption == B.MinOption &&
         A.MinActivity == B.MinActivity && A.DisplayText == B.DisplayText &&
         A.ReminderText == B.ReminderText && A.PlaySound == B.PlaySound &&
         A.SoundFile == B.SoundFile && A.ReminderType == B.ReminderType &&
         A.ReminderMinutes == B.ReminderMinutes && A.DisplaySecs == B.DisplaySecs;
}

}  // namespace

std::vector<std::string> Seeds() {
  return {
      "[Options]\r\nSkin=1\r\nStartupMin=0\r\nMinOption=2\r\nMinActivity=3\r\n"
      "DisplayText=1\r\nReminderText=Time to log\r\nPlaySound=0\r\n"
      "SoundFile=/usr/share/sounds/x.wav\r\nReminderType=1\r\nReminderMinutes=30\r\n"
      "DisplaySecs=12\r\n[Tools]\r\nCount=1\r\nName1=Editor\r\n",
      "; a comment\n[options]\n  skin = 0  \nREMINDERMINUTES=901\n\n[Other]\nx=y=z\n", ""};
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  const std::string Name = Scratch() + "hourloom.ini";
  PutScratchFile("hourloom.ini", fuzz::Text(Data, Size));
  TIniFile File(Name);
  const TOptionSettings Read = ReadOptionSettings(File, "/program/");
  WriteOptionSettings(File, Read);
  if (!File.UpdateFile()) Fault("the settings file could not be replaced");
  const TOptionSettings Again = ReadOptionSettings(TIniFile(Name), "/program/");
  if (!Same(Read, Again)) Fault("options written back read differently");
  return 0;
}
