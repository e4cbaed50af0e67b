/*
 * Holds a settings file as a list of text lines and edits single lines of it, so whatever it does
 * not understand survives a rewrite. The constructor fills FLines once; after that, reads and
 * writes work on this list alone until UpdateFile puts it on disk. Reading and writing both locate
 * a key through FindKey, so they agree on which line counts. The integer and boolean methods go
 * through the string ones, which leaves text as the single stored form.
 */
#include "app/settings/ini_file.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <charconv>

#include "app/filefolders/path_kinds.h"

namespace vorlex {

namespace {

// The result is a view into the caller's text and must not outlive it. Text made of blanks alone
// gives an empty view.
std::string_view Trim(std::string_view Text) {
  const std::size_t First = Text.find_first_not_of(" \t\r");
  if (First == std::string_view::npos) return {};
  const std::size_t Last = Text.find_last_not_of(" \t\r");
  return Text.substr(First, Last - First + 1);
}

// Folds only a to z, by subtracting 32 ("k", 107, becomes "K", 75); the bytes of letters beyond
// ASCII must match exactly.
bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'a' && X <= 'z') X = static_cast<char>(X - 32);
    if (Y >= 'a' && Y <= 'z') Y = static_cast<char>(Y - 32);
    if (X != Y) return false;
  }
  return true;
}

// The name of a "[Section]" line, or false.
bool SectionOf(std::string_view Line, std::string_view& Name) {
  const std::string_view T = Trim(Line);
  if (T.size() < 2 || T.front() != '[') return false;
  // The name ends at the first "]" and the rest of the line is ignored: "[ Tools ] x" names
  // "Tools".
  const std::size_t Close = T.find(']');
  if (Close == std::string_view::npos) return false;
  Name = Trim(T.substr(1, Close - 1));
  return true;
}

// The key and value of a "Key=Value" line, or false (comments included).
bool KeyOf(std::string_view Line, std::string_view& Key, std::string_view& Value) {
  const std::string_view T = Trim(Line);
  if (T.empty() || T.front() == ';' || T.front() == '#') return false;
  const std::size_t Equals = T.find('=');
  if (Equals == std::string_view::npos) return false;
  Key = Trim(T.substr(0, Equals));
  Value = Trim(T.substr(Equals + 1));
  return true;
}

}  // namespace

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) {
  QFile File(QString::fromStdString(FFileName));
  if (!File.open(QIODevice::ReadOnly)) return;
  const QByteArray Bytes = File.readAll();
  std::string_view Text(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
  while (!Text.empty()) {
    const std::size_t End = Text.find('\n');
    std::string_view Line = Text.substr(0, End);
    // UpdateFile ends lines with "\n" alone, so a file with "\r\n" endings is written back with
    // "\n".
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    FLines.emplace_back(Line);
    // The last line may lack its newline. Without this break End + 1 would wrap to 0, nothing
    // would be removed and the loop would never end.
    if (End == std::string_view::npos) break;
    Text.remove_prefix(End + 1);
  }
}

// The scan goes on after a match because SectionEnd needs the whole section. When a section occurs
// twice, both parts are searched, the first matching key wins and SectionEnd points behind the
// later part.
int TIniFile::FindKey(std::string_view Section, std::string_view Key, int* SectionEnd) const {
  bool Inside = false;
  int Found = -1;
  if (SectionEnd != nullptr) *SectionEnd = -1;
  for (std::size_t I = 0; I < FLines.size(); ++I) {
    std::string_view Name, K, V;
    if (SectionOf(FLines[I], Name)) {
      Inside = SameText(Name, Section);
      if (Inside && SectionEnd != nullptr) *SectionEnd = static_cast<int>(I) + 1;
      continue;
    }
    if (!Inside) continue;
    // Blank lines do not move the end, so a new key lands before the gap between sections: for
    // "[Options]", "Skin=1", "", "[Tools]" SectionEnd is 2, the index of the blank line.
    if (SectionEnd != nullptr && !Trim(FLines[I]).empty()) *SectionEnd = static_cast<int>(I) + 1;
    if (Found < 0 && KeyOf(FLines[I], K, V) && SameText(K, Key)) Found = static_cast<int>(I);
  }
  return Found;
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Key,
                                 const std::string& Default) const {
  const int Line = FindKey(Section, Key, nullptr);
  if (Line < 0) return Default;
  std::string_view K, V;
  // The result needs no check, since FindKey returns only lines that KeyOf accepts. K and V point
  // into FLines, hence the copy on return.
  KeyOf(FLines[static_cast<std::size_t>(Line)], K, V);
  return std::string(V);
}

std::int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Key,
                                   std::int32_t Default) const {
  const std::string Text = ReadString(Section, Key, {});
  std::int32_t Value = 0;
  const char* End = Text.data() + Text.size();
  const auto Result = std::from_chars(Text.data(), End, Value);
  // The whole value must be a number that fits 32 bits: "12x", "+5" and "3000000000" all give the
  // default, as does a key with nothing after "=".
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != End) return Default;
  return Value;
}

bool TIniFile::ReadBool(std::string_view Section, std::string_view Key, bool Default) const {
  // Words such as "true" are not integers and so give the default, while "2" reads as true.
  return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view Section, std::string_view Key,
                           const std::string& Value) {
  int SectionEnd = -1;
  const int Line = FindKey(Section, Key, &SectionEnd);
  std::string Text = std::string(Key) + "=" + Value;
  if (Line >= 0) {
    // The whole line is replaced, so the key takes the caller's spelling and blanks around "=" go.
    FLines[static_cast<std::size_t>(Line)] = std::move(Text);
  } else if (SectionEnd >= 0) {
    FLines.insert(FLines.begin() + SectionEnd, std::move(Text));
  } else {
    // Sets the new section off with one blank line, unless the file is empty or already ends in
    // one.
    if (!FLines.empty() && !Trim(FLines.back()).empty()) FLines.emplace_back();
    FLines.push_back("[" + std::string(Section) + "]");
    FLines.push_back(std::move(Text));
  }
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Key, std::int32_t Value) {
  WriteString(Section, Key, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view Section, std::string_view Key, bool Value) {
  WriteString(Section, Key, Value ? "1" : "0");
}

bool TIniFile::UpdateFile() {
  // A folder, a read-only file or a folder that takes no new file is said
  // as such; the write's own error says the rest (a full disk).
  FErrorText = PathUnusableReason(FFileName, TPathUse::puWriteFile);
  if (!FErrorText.empty()) return false;
  QByteArray Bytes;
  for (const std::string& Line : FLines) {
    Bytes.append(Line.data(), static_cast<qsizetype>(Line.size()));
    Bytes.append('\n');
  }
  QSaveFile File(QString::fromStdString(FFileName));
  // Unbuffered, so that a write cut short (a full disk, a size limit) is
  // seen here and the old file stays in place rather than a part of the new.
  if (!File.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    FErrorText = File.errorString().toStdString();
    return false;
  }
  // A short count or -1 from write fails the comparison; returning before commit keeps the old
  // file in place.
  if (File.write(Bytes) != Bytes.size() || File.error() != QFileDevice::NoError) {
    // The system's own reason is seldom left by then (a size limit, a full
    // disk end a write part way).
    FErrorText = ShortWriteText;
    File.cancelWriting();
    return false;
  }
  if (File.commit()) return true;
  FErrorText = File.errorString().toStdString();
  return false;
}

std::string SettingsNotSavedText(const std::string& FileName, const std::string& Reason) {
  return "The settings could not be saved: the settings file \"" + FileName +
         "\" cannot be written: " + Reason + ".";
}

std::string SettingsReadOnlyText(const std::string& FileName, const std::string& Reason) {
  return "The settings file \"" + FileName + "\" cannot be written: " + Reason +
         ".\n\nHourloom runs, but settings changed now are not kept.";
}

}  // namespace vorlex
