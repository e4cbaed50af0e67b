/*
 * Checks what the engine reports about its process, user, machine and directories, then the bit
 * layout of locale ids, the path separators and the conversion between Windows-1252 and UTF-8. The
 * temp directory cases work on real directories below a scratch root that TempRoot puts in TMPDIR,
 * so the user's own temp directory is not touched. The text cases run from tables, one for pairs
 * that survive both directions and one for input that loses characters.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/os/os_locale_id.h"
#include "engine/foundation/os/os_paths.h"
#include "engine/foundation/os/os_text.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

namespace fs = std::filesystem;

// Points $TMPDIR at a directory of the test's own for its lifetime.
class TempRoot {
 public:
  TempRoot() {
    const char* Saved = std::getenv("TMPDIR");
    FHadSaved = Saved != nullptr;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (FHadSaved) FSaved = Saved;
    setenv("TMPDIR", FRoot.c_str(), 1);
  }
  ~TempRoot() {
    if (FHadSaved) {
      setenv("TMPDIR", FSaved.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  const std::string& Root() const { return FRoot; }
  // The expected directory carries the effective user id: for user 1000 it ends in "/vorlex-1000".
  std::string Private() const { return FRoot + "/vorlex-" + std::to_string(geteuid()); }

 private:
  // Must stay above FRoot, whose initializer calls it. Members are destroyed after the destructor
  // body, so TMPDIR is restored before the scratch object goes.
  testing::TempDir FScratch;
  std::string FRoot = FScratch.Path();
  std::string FSaved;
  bool FHadSaved = false;
};

// lstat describes a link itself rather than its target. The mask keeps the setuid, setgid and
// sticky bits, so comparing with 0700 also shows that none of them is set.
mode_t ModeOf(const std::string& Path) {
  struct stat Info {};
  EXPECT_EQ(lstat(Path.c_str(), &Info), 0) << Path;
  return Info.st_mode & 07777;
}

TEST(OSIdentity, TempDirectoryIsPrivateToTheUser) {
  TempRoot Temp;
  const std::string Dir = OSGetTempDirectory();
  EXPECT_EQ(Dir, Temp.Private() + "/");
  EXPECT_EQ(ModeOf(Temp.Private()), 0700u);
  // Asking again finds the same directory.
  EXPECT_EQ(OSGetTempDirectory(), Dir);
}

TEST(OSIdentity, TempDirectoryNarrowsRightsAndPassesOverLinks) {
  {
    TempRoot Temp;
    ASSERT_EQ(mkdir(Temp.Private().c_str(), 0755), 0);
    // The umask may have narrowed the mode given to mkdir; chmod sets exactly 0755, so there are
    // rights to take away.
    chmod(Temp.Private().c_str(), 0755);
    EXPECT_EQ(OSGetTempDirectory(), Temp.Private() + "/");
    EXPECT_EQ(ModeOf(Temp.Private()), 0700u);
  }
  {
    // A link planted at the name is not followed.
    TempRoot Temp;
    const std::string Elsewhere = Temp.Root() + "/elsewhere";
    ASSERT_EQ(mkdir(Elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(Elsewhere.c_str(), Temp.Private().c_str()), 0);
    // The name is taken by the link, so the next candidate, with "-1" appended, is used.
    EXPECT_EQ(OSGetTempDirectory(), Temp.Private() + "-1/");
  }
}

TEST(OSIdentity, NamesAndNumbers) {
  char Cwd[4096];
  ASSERT_NE(getcwd(Cwd, sizeof(Cwd)), nullptr);
  // The engine's form is converted and cut to 255 characters, while the native form below is
  // whole.
  EXPECT_EQ(OSGetCurrentDirectory(), OSFromNativeText(Cwd).substr(0, 255));
  EXPECT_EQ(OSGetNativeCurrentDirectory(), Cwd);
  EXPECT_EQ(OSGetProcessID(), static_cast<std::uint32_t>(getpid()));
  EXPECT_LE(OSGetComputerName().size(), 15u);
  EXPECT_FALSE(OSGetComputerName().empty());
  EXPECT_FALSE(OSGetUserName().empty());
  const std::uint32_t Main = OSGetThreadID();
  // Starts equal to Main, so the comparison fails if the thread never writes its id.
  std::uint32_t Other = Main;
  std::thread([&] { Other = OSGetThreadID(); }).join();
  EXPECT_NE(Main, Other);
  EXPECT_EQ(Main, OSGetThreadID());
}

TEST(OSLocaleID, BitLayout) {
  // The primary language fills the low 10 bits and the sublanguage the 6 above: 1 << 10 | 0x09 =
  // 0x0409.
  EXPECT_EQ(OSLanguageID(0x09, 0x01), 0x0409u);  // English, United States
  EXPECT_EQ(OSLanguageID(0x0A, 0x03), 0x0C0Au);  // Spanish, modern sort
  EXPECT_EQ(OSLocaleID(0x0407, 1), 0x10407u);    // German, phone book sort
  // The sort order from bit 16 up is ignored: 0x10C0A leaves 0x0C0A, which splits into 0x0A and 3.
  EXPECT_EQ(OSPrimaryLanguageID(0x10C0A), 0x0Au);
  EXPECT_EQ(OSSubLanguageID(0x10C0A), 0x03u);
  EXPECT_EQ(OSPrimaryLanguageID(0xFFFF), 0x3FFu);
  EXPECT_EQ(OSSubLanguageID(0xFFFF), 0x3Fu);
}

TEST(OSLocaleID, ValidLocales) {
  EXPECT_TRUE(OSValidLocale(0));
  EXPECT_TRUE(OSValidLocale(0x0409));
  EXPECT_FALSE(OSValidLocale(0xFFFF));
  EXPECT_FALSE(OSValidLocale(0x12345678));
}

TEST(OSPaths, Characters) {
  EXPECT_EQ(OSBackSlash(), "\\");
  EXPECT_EQ(OSForwardSlash(), "/");
  EXPECT_EQ(OSColon(), ":");
  EXPECT_EQ(OSExtSeparator(), ".");
  EXPECT_EQ(OSPathSeparator(), "/");
  EXPECT_TRUE(OSIsPathSeparator('/'));
  EXPECT_TRUE(OSIsPathSeparator('\\'));
  EXPECT_FALSE(OSIsPathSeparator(':'));
}

TEST(OSText, Windows1252AndUtf8) {
  const struct {
    std::string Engine, Native;
  } RoundTrips[] = {
      {"plain.dat", "plain.dat"},
      {"\x80", "\xE2\x82\xAC"},    // euro sign
      {"caf\xE9", "caf\xC3\xA9"},  // e acute
      {"\x9F", "\xC5\xB8"},        // Y diaeresis
      {"\x81", "\xC2\x81"},        // undefined in Windows-1252: kept as C1
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& Case : RoundTrips) {
    EXPECT_EQ(OSToNativeText(Case.Engine), Case.Native);
    EXPECT_EQ(OSFromNativeText(Case.Native), Case.Engine);
    std::string Whole;
    // The Whole variant gives the same text but also tells whether every character survived.
    EXPECT_TRUE(OSFromNativeTextWhole(Case.Native, Whole));
    EXPECT_EQ(Whole, Case.Engine);
  }
  const struct {
    std::string Native, Engine;
  } Lossy[] = {
      {"\xE4\xB8\xAD", "?"},        // a character Windows-1252 lacks
      {"\xF0\x9F\x98\x80x", "?x"},  // outside the basic plane
      {"\xC3", "?"},                // cut sequence
      {"\xC3(", "?("},              // bad continuation
      {"\xC0\xAF", "??"},           // overlong form
      {"\xED\xA0\x80", "?"},        // surrogate
  };
  // Each case loses something: plain conversion puts "?" in its place, and the Whole variant
  // answers false.
  for (const auto& Case : Lossy) {
    EXPECT_EQ(OSFromNativeText(Case.Native), Case.Engine);
    std::string Whole;
    EXPECT_FALSE(OSFromNativeTextWhole(Case.Native, Whole)) << Case.Native;
  }
  // A "?" given is a character like any other.
  std::string Whole;
  EXPECT_TRUE(OSFromNativeTextWhole("why?", Whole));
  EXPECT_EQ(Whole, "why?");
}

}  // namespace
}  // namespace vorlex
