// The settings file: "[Section]" lines and "Key=Value" lines, sections and
// keys compared without regard to ASCII case, values taken as written after
// the first "=" (blanks around keys and values dropped). Booleans are
// written as 1 and 0 and read as true when not 0; integers are decimal; a
// missing key or a value that does not read yields the default. Every line
// the program does not change (comments, unknown sections and keys, blank
// lines) is kept as it stands. UpdateFile replaces the file as a whole,
// atomically: a reader sees the old file or the new one, never a mix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlex {

class TIniFile {
 public:
  // Reads FileName when it exists; a missing or unreadable file reads as empty.
  explicit TIniFile(std::string FileName);

  const std::string& FileName() const { return FFileName; }

  std::string ReadString(std::string_view Section, std::string_view Key,
                         const std::string& Default) const;
  std::int32_t ReadInteger(std::string_view Section, std::string_view Key,
                           std::int32_t Default) const;
  bool ReadBool(std::string_view Section, std::string_view Key, bool Default) const;

  // Change the lines in memory: an existing key's line in place, a new key
  // at the end of its section, a new section at the end of the file.
  void WriteString(std::string_view Section, std::string_view Key, const std::string& Value);
  void WriteInteger(std::string_view Section, std::string_view Key, std::int32_t Value);
  void WriteBool(std::string_view Section, std::string_view Key, bool Value);

  // Writes the lines to the file (a temporary file renamed over it); false
  // with the lines kept in memory when the file cannot be written, and
  // ErrorText() says why. A file without write permission for anyone is
  // read-only, for root too, and is not replaced.
  bool UpdateFile();
  // Why the last UpdateFile failed ("it is a folder", "it is read-only",
  // the system's reason for a failed write); empty after a success.
  const std::string& ErrorText() const { return FErrorText; }

 private:
  // The index of the key's line, or -1; SectionEnd gets the index after the
  // section's last line (-1 when the section is missing).
  int FindKey(std::string_view Section, std::string_view Key, int* SectionEnd) const;

  std::string FFileName;
  std::vector<std::string> FLines;
  std::string FErrorText;
};

// Why a write that began was cut short.
inline constexpr const char* ShortWriteText = "the write was cut short (the disk may be full)";

// The message of a settings file that cannot be written; nothing was
// changed. FileName as the program names it (UTF-8); Reason: why
// (TIniFile::ErrorText).
std::string SettingsNotSavedText(const std::string& FileName, const std::string& Reason);

// The message at start of a settings file that cannot be written: the
// program runs, but changed settings are not kept. Reason as
// PathUnusableReason gives it.
std::string SettingsReadOnlyText(const std::string& FileName, const std::string& Reason);

}  // namespace vorlex
