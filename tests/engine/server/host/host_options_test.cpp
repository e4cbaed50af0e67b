// vorlex-server's options: every value is checked as the program reads it,
// and a bad one is refused with a message that names the option.
#include "engine/server/host/host_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

TEST(HostOptionsTest, TheDefaultsAndGoodValuesAreTaken) {
  THostOptions Options;
  std::string Error;
  ASSERT_TRUE(ParseHostOptions({}, Options, Error)) << Error;
  EXPECT_EQ(Options.Settings.Name, "VORLEX Server");
  EXPECT_EQ(Options.Settings.MainAddress, "127.0.0.1");
  EXPECT_EQ(Options.Settings.AdminPort, 12006);
  THostOptions Given;
  ASSERT_TRUE(ParseHostOptions(
      {"--name", std::string(255, 'n'), "--description", "", "--main-address", "",
       "--admin-address", "10.1.2.3", "--config", "conf/server", "--main-threads", "1024"},
      Given, Error))
      << Error;
  EXPECT_EQ(Given.Settings.Name.size(), 255u);
  EXPECT_EQ(Given.Settings.MainAddress, "");
  EXPECT_EQ(Given.Settings.AdminAddress, "10.1.2.3");
  EXPECT_EQ(Given.Settings.ConfigFileName, "conf/server");
  EXPECT_EQ(Given.Settings.MainThreadCacheSize, 1024);
  // The usage names the lock as a server names it.
  EXPECT_NE(HostUsage().find("(dbsrvr.scf.lock)"), std::string::npos) << HostUsage();
}

// The arguments are UTF-8 and the server's texts Windows-1252: a path is
// taken whole (the table of refused ones below), a name with "?" for a
// character Windows-1252 lacks; the length counts the server's characters.
TEST(HostOptionsTest, Utf8ArgumentsBecomeTheServersText) {
  THostOptions Given;
  std::string Error;
  const std::string Name = "Caf\xC3\xA9 \xE6\xBC\xA2";
  std::string LongPath;
  for (int I = 0; I < 255; ++I) LongPath += "\xC3\xA9";
  ASSERT_TRUE(ParseHostOptions(
      {"--name", Name, "--config", "caf\xC3\xA9/\xE2\x82\xAC", "--password-file", LongPath}, Given,
      Error))
      << Error;
  EXPECT_EQ(Given.Settings.Name, "Caf\xE9 ?");
  EXPECT_EQ(Given.Settings.ConfigFileName, "caf\xE9/\x80");
  EXPECT_EQ(Given.PasswordFile, std::string(255, '\xE9'));
}

TEST(HostOptionsTest, ABadValueIsRefusedNamingTheOption) {
  const std::string Long(256, 'n');
  const std::pair<std::vector<std::string>, std::string> Cases[] = {
      {{"--name", ""}, "--name must not be empty"},
      {{"--name", Long}, "--name takes at most 255 characters, not 256"},
      {{"--description", Long}, "--description takes at most 255 characters, not 256"},
      {{"--main-address", "localhost"},
       "--main-address takes a numeric IPv4 address such as 127.0.0.1, or \"\" for every "
       "address; \"localhost\" is not one"},
      {{"--admin-address", "localhost"},
       "--admin-address takes a numeric IPv4 address such as "
       "127.0.0.1, or \"\" for every address; \"localhost\" "
       "is not one"},
      {{"--admin-address", "127.0.0.1.5"},
       "--admin-address takes a numeric IPv4 address such as "
       "127.0.0.1, or \"\" for every address; \"127.0.0.1.5\" "
       "is not one"},
      {{"--main-address", "::1"},
       "--main-address takes a numeric IPv4 address such as "
       "127.0.0.1, or \"\" for every address; \"::1\" is not one"},
      {{"--config", ""}, "--config must not be empty"},
      {{"--config", "conf/"}, "--config names a folder (conf/); give a file name"},
      {{"--config", Long}, "--config takes at most 255 characters, not 256"},
      {{"--config", "o/\xE6\xBC\xA2.scf"},
       "--config o/\xE6\xBC\xA2.scf: the path holds a character that the server's text "
       "(Windows-1252) lacks, so the server would use another name; give a path without it"},
      {{"--password-file", "caf\xC3"},
       "--password-file caf\xC3: the path holds a character that the server's text "
       "(Windows-1252) lacks, so the server would use another name; give a path without it"},
      {{"--password-file", ""}, "--password-file must not be empty"},
      {{"--main-port", "65536"}, "--main-port takes a number from 0 to 65535, not \"65536\""},
      {{"--admin-port", "-1"}, "--admin-port takes a number from 0 to 65535, not \"-1\""},
      {{"--main-threads", "1025"}, "--main-threads takes a number from 0 to 1024, not \"1025\""},
      {{"--admin-threads", "two"}, "--admin-threads takes a number from 0 to 1024, not \"two\""},
      {{"--name"}, "--name needs a value"},
      {{"--port", "1"}, "unknown option --port"},
  };
  for (const auto& [Arguments, Named] : Cases) {
    SCOPED_TRACE(Named);
    THostOptions Options;
    std::string Error;
    EXPECT_FALSE(ParseHostOptions(Arguments, Options, Error));
    EXPECT_EQ(Error, Named);
  }
}

// The passwords' variables, cleared for a test and put back after it.
class HostPasswordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* Name : Variables) {
      if (const char* Value = std::getenv(Name)) Saved[Name] = Value;
    }
    Clear();
  }
  void TearDown() override {
    Clear();
    for (const auto& [Name, Value] : Saved) ::setenv(Name.c_str(), Value.c_str(), 1);
  }
  void Clear() {
    for (const char* Name : Variables) ::unsetenv(Name);
  }
  // The passwords read with Variable set to Value: the error, or "" when
  // they were taken.
  std::string ReadWith(const char* Variable, const std::string& Value) {
    Clear();
    ::setenv(Variable, Value.c_str(), 1);
    THostOptions Options;
    std::string Error;
    EXPECT_TRUE(ParseHostOptions({}, Options, Error)) << Error;
    return ReadHostPasswords(Options, Error) ? "" : Error;
  }

  const char* const Variables[3] = {EncryptionPasswordVariable, ConfigPasswordVariable,
                                    AdminPasswordVariable};
  std::map<std::string, std::string> Saved;
};

// An empty password would key the cipher or the file with nothing, or let
// the first administrator in with none; a longer one than the server keeps
// would be cut to another.
TEST_F(HostPasswordsTest, AnEmptyOrOverLongPasswordIsRefusedNamingIt) {
  struct TCase {
    const char* Variable;
    std::string Value;
    std::string Named;  // empty: taken
  };
  const TCase Cases[] = {
      {AdminPasswordVariable, "",
       "the admin-password must not be empty (from "
       "VORLEX_ADMIN_PASSWORD)"},
      {ConfigPasswordVariable, std::string(256, 'p'),
       "the config-password takes at most 255 characters, not 256 (from VORLEX_CONFIG_PASSWORD)"},
      {EncryptionPasswordVariable, "",
       "the encryption-password must not be empty (from "
       "VORLEX_ENCRYPTION_PASSWORD)"},
      {AdminPasswordVariable, std::string(255, 'p'), ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Variable);
    EXPECT_EQ(ReadWith(Case.Variable, Case.Value), Case.Named);
  }
}

// A refused password file names the line at fault and what is wrong with
// it, never its text (which may hold a password); where both the file and
// the environment give a password, the start is told which one is taken.
TEST_F(HostPasswordsTest, APasswordFileIsRefusedByItsLineAndItsSourcesAreSaid) {
  const TempDir Folder;
  const std::string File = Folder / "secrets";
  const auto Read = [&](const std::string& Text, THostOptions& Options) {
    WriteText(File, Text);
    std::string Error;
    EXPECT_TRUE(ParseHostOptions({"--password-file", File}, Options, Error)) << Error;
    return ReadHostPasswords(Options, Error) ? "" : Error;
  };
  const std::string Known =
      "; every line must be encryption-password=, config-password= or admin-password=";
  const std::pair<std::string, std::string> Cases[] = {
      {"\xEF\xBB\xBF"
       "admin-password=a\n",
       "line 1 begins with a byte-order mark (save the file without one)"},
      {"# mine\nadmin-password=a\nmy secret words\n", "line 3 has no '='"},
      {"\nadmin-passwort=a\n", "line 2 names no password this server knows before its '='"},
  };
  for (const auto& [Text, Why] : Cases) {
    SCOPED_TRACE(Why);
    THostOptions Options;
    const std::string Error = Read(Text, Options);
    EXPECT_EQ(Error, "the password file " + File + ": " + Why + Known);
    EXPECT_EQ(Error.find("secret words"), std::string::npos);
  }
  ::setenv(AdminPasswordVariable, "from the environment", 1);
  THostOptions Options;
  EXPECT_EQ(Read("admin-password=from the file\nconfig-password=c\n", Options), "");
  EXPECT_EQ(Options.Settings.AdministratorPassword, "from the environment");
  EXPECT_EQ(Options.PasswordSources,
            "encryption-password built in, config-password from the password file, "
            "admin-password from VORLEX_ADMIN_PASSWORD (over the password file's)");
}

}  // namespace
}  // namespace vorlex::testing
