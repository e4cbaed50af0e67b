#include "engine/server/host/host_options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <tuple>
#include <utility>

#include "engine/foundation/os/files/os_file_info.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/os/os_text.h"
#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/server/config/config_paths.h"

namespace vorlex {

namespace {

bool ParseNumber(const std::string& Text, int Lowest, int Highest, int& Value) {
  int Parsed = 0;
  const auto [End, Failure] = std::from_chars(Text.data(), Text.data() + Text.size(), Parsed);
  if (Failure != std::errc() || End != Text.data() + Text.size()) return false;
  if (Parsed < Lowest || Parsed > Highest) return false;
  Value = Parsed;
  return true;
}

// Why a path given in UTF-8 is refused when Windows-1252 cannot hold it.
constexpr char UnholdablePathText[] =
    "the path holds a character that the server's text (Windows-1252) lacks, so the server "
    "would use another name; give a path without it";

// The longest text the server keeps whole (a name, a description, a
// password, a file name): a longer one would be cut, and a password or a
// file name cut is another one.
constexpr std::size_t LongestText = 255;

// Why the value of Option is refused; empty when it is taken.
std::string TextProblem(const std::string& Option, const std::string& Value, bool MayBeEmpty) {
  if (!MayBeEmpty && Value.empty()) return Option + " must not be empty";
  if (Value.size() > LongestText)
    return Option + " takes at most " + std::to_string(LongestText) + " characters, not " +
           std::to_string(Value.size());
  return {};
}

// Why the value of a text option is refused; empty when it is taken. Value
// is given as the system spells it (UTF-8) and taken as engine text: a path
// whole (one that became another name is refused), a name or description
// with "?" for a character Windows-1252 lacks.
std::string TextOptionProblem(const std::string& Option, const std::string& Value,
                              std::string& Taken) {
  if (Option == "--main-address" || Option == "--admin-address") {
    Taken = Value;
    if (OSSocketIsBindAddress(Value)) return {};
    // A name is not resolved: it can stand for several addresses (localhost
    // for 127.0.0.1 and ::1), of which a port listens on one, and what it
    // stands for can change from one start to the next.
    return Option + " takes a numeric IPv4 address such as 127.0.0.1, or \"\" for every " +
           "address; \"" + Value + "\" is not one";
  }
  const bool Path = Option == "--config" || Option == "--password-file";
  if (!Path) {
    Taken = OSFromNativeText(Value);
  } else if (!OSFromNativeTextWhole(Value, Taken)) {
    return Option + " " + Value + ": " + UnholdablePathText;
  }
  if (Option == "--config" && !Value.empty() && Value.back() == '/')
    return "--config names a folder (" + Value + "); give a file name";
  return TextProblem(Option, Taken, Option == "--description");
}

// What some editors put at the start of a UTF-8 file: the first name
// would not be known with it.
constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

// A password file holds three short lines: anything far longer is not one.
constexpr std::size_t LongestPasswordFile = 64 * 1024;

// Reads the password file Name whole into Text: empty when it was read,
// else why not, naming it. Only a regular file is read, so that a folder or
// a FIFO named in its place is refused at once.
std::string ReadPasswordFile(const std::string& Name, std::string& Text) {
  const std::string What = "the password file";
  if (std::string Problem = FilePathProblem(What, Name, false); !Problem.empty()) return Problem;
  const auto Unreadable = [&] {
    return What + " " + Name + " cannot be read: " + OSErrorText(OSLastError());
  };
  const std::int32_t Handle = OSFileOpen(Name, true, false, false, false);
  if (Handle == -1) return Unreadable();
  std::string Problem;
  char Block[4096];
  for (;;) {
    const std::int32_t Got = OSFileRead(Handle, Block, sizeof Block);
    if (Got < 0) {
      Problem = Unreadable();
      break;
    }
    Text.append(Block, static_cast<std::size_t>(Got));
    if (Text.size() > LongestPasswordFile) {
      Problem = What + " " + Name + " is longer than " + std::to_string(LongestPasswordFile) +
                " bytes: it is no password file";
      break;
    }
    if (Got < static_cast<std::int32_t>(sizeof Block)) break;
  }
  OSFileClose(Handle);
  return Problem;
}

}  // namespace

std::string HostUsage() {
  return "Usage: vorlex-server [options]\n"
         "  --name TEXT             the server's name (\"VORLEX Server\")\n"
         "  --description TEXT      the server's description\n"
         "  --main-address ADDRESS  numeric bind address of the main port (127.0.0.1;\n"
         "                          \"\" for all)\n"
         "  --admin-address ADDRESS numeric bind address of the administration port\n"
         "                          (127.0.0.1; \"\" for all)\n"
         "  --main-port N           main port (12005; 0 takes a free one)\n"
         "  --admin-port N          administration port (12006; 0 takes a free one)\n"
         "  --main-threads N        thread cache of the main port\n"
         "  --admin-threads N       thread cache of the administration port\n"
         "  --encrypted-only        refuse unencrypted main-port connections\n"
         "  --config FILE           configuration file (dbsrvr.scf; .scf is added to a\n"
         "                          name without it); a running server holds it alone,\n"
         "                          through a lock on its name with .lock added beside it\n"
         "                          (dbsrvr.scf.lock)\n"
         "  --accept-defaults       start on the default configuration when FILE cannot be "
         "read\n"
         "  --password-file FILE    passwords as lines encryption-password=...,\n"
         "                          config-password=..., admin-password=...\n"
         "Passwords may also come from VORLEX_ENCRYPTION_PASSWORD, VORLEX_CONFIG_PASSWORD\n"
         "and VORLEX_ADMIN_PASSWORD, each over the password file's. Paths are taken in\n"
         "UTF-8. SIGTERM, SIGINT or SIGHUP stops the server, each unless it was ignored\n"
         "when the server started (SIGHUP under nohup stays ignored).\n";
}

bool ParseHostOptions(const std::vector<std::string>& Arguments, THostOptions& Options,
                      std::string& Error) {
  TDataServerSettings& S = Options.Settings;
  S.Name = "VORLEX Server";
  S.MainAddress = "127.0.0.1";
  S.AdminAddress = "127.0.0.1";
  S.MainPort = 12005;
  S.AdminPort = 12006;
  S.EncryptionPassword = DefaultHostEncryptionPassword;
  for (std::size_t I = 0; I < Arguments.size(); ++I) {
    const std::string& Option = Arguments[I];
    if (Option == "--help") {
      Options.ShowHelp = true;
      continue;
    }
    if (Option == "--encrypted-only") {
      S.EncryptedOnly = true;
      continue;
    }
    if (Option == "--accept-defaults") {
      Options.AcceptDefaults = true;
      continue;
    }
    std::string* Text = nullptr;
    int* Number = nullptr;
    int Highest = 65535;
    if (Option == "--name") Text = &S.Name;
    if (Option == "--description") Text = &S.Description;
    if (Option == "--main-address") Text = &S.MainAddress;
    if (Option == "--admin-address") Text = &S.AdminAddress;
    if (Option == "--config") Text = &S.ConfigFileName;
    if (Option == "--password-file") Text = &Options.PasswordFile;
    if (Option == "--main-port") Number = &S.MainPort;
    if (Option == "--admin-port") Number = &S.AdminPort;
    if (Option == "--main-threads") Number = &S.MainThreadCacheSize, Highest = 1024;
    if (Option == "--admin-threads") Number = &S.AdminThreadCacheSize, Highest = 1024;
    if (Text == nullptr && Number == nullptr) {
      Error = "unknown option " + Option;
      return false;
    }
    if (I + 1 >= Arguments.size()) {
      Error = Option + " needs a value";
      return false;
    }
    const std::string& Value = Arguments[++I];
    if (Text != nullptr) {
      std::string Taken;
      Error = TextOptionProblem(Option, Value, Taken);
      if (!Error.empty()) return false;
      *Text = Taken;
    } else if (!ParseNumber(Value, 0, Highest, *Number)) {
      Error = Option + " takes a number from 0 to " + std::to_string(Highest) + ", not \"" + Value +
              "\"";
      return false;
    }
  }
  return true;
}

bool ReadHostPasswords(THostOptions& Options, std::string& Error) {
  TDataServerSettings& S = Options.Settings;
  // The names the password file gave.
  std::vector<std::string> FromFile;
  const auto Take = [&](const std::string& Name, const std::string& Value) {
    if (Name == "encryption-password") {
      S.EncryptionPassword = Value;
    } else if (Name == "config-password") {
      S.ConfigPassword = Value;
    } else if (Name == "admin-password") {
      S.AdministratorPassword = Value;
    } else {
      return false;
    }
    return true;
  };
  if (!Options.PasswordFile.empty()) {
    // The file's name is engine text; what is said of it is UTF-8.
    const std::string FileName = OSToNativeText(Options.PasswordFile);
    std::string Text;
    if (const std::string Problem = ReadPasswordFile(Options.PasswordFile, Text);
        !Problem.empty()) {
      Error = "--password-file: " + OSToNativeText(Problem);
      return false;
    }
    std::istringstream File(Text);
    std::string Line;
    int Given = 0;
    // The line at fault is named by its number and what is wrong with it,
    // never by its text, which may hold a password.
    const auto Refuse = [&](int Number, const std::string& Why) {
      Error = "the password file " + FileName + ": line " + std::to_string(Number) + " " + Why +
              "; every line must be encryption-password=, config-password= or admin-password=";
      return false;
    };
    for (int Number = 1; std::getline(File, Line); ++Number) {
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      if (Number == 1 && Line.rfind(ByteOrderMark, 0) == 0)
        return Refuse(Number, "begins with a byte-order mark (save the file without one)");
      if (Line.empty() || Line[0] == '#') continue;
      const std::size_t Equals = Line.find('=');
      if (Equals == std::string::npos) return Refuse(Number, "has no '='");
      const std::string Name = Line.substr(0, Equals);
      if (!Take(Name, Line.substr(Equals + 1)))
        return Refuse(Number, "names no password this server knows before its '='");
      FromFile.push_back(Name);
      ++Given;
    }
    // A file named for the passwords that gives none (empty, or comments
    // only) is a mistake: the server would run on the built-in passwords,
    // the administrator's among them.
    if (Given == 0) {
      Error = "--password-file: the password file " + FileName + " gives no password: it " +
              "has no encryption-password=, config-password= or admin-password= line";
      return false;
    }
  }
  const std::pair<const char*, const char*> Passwords[] = {
      {EncryptionPasswordVariable, "encryption-password"},
      {ConfigPasswordVariable, "config-password"},
      {AdminPasswordVariable, "admin-password"}};
  for (const auto& [Variable, Name] : Passwords) {
    const char* Value = std::getenv(Variable);
    const bool InFile = std::find(FromFile.begin(), FromFile.end(), Name) != FromFile.end();
    if (Value != nullptr) Take(Name, Value);
    // Where the file is read, the start says where each password comes
    // from: a variable set in the environment takes the place of the file's.
    if (Options.PasswordFile.empty()) continue;
    std::string Source = Value != nullptr ? " from " + std::string(Variable)
                         : InFile         ? std::string(" from the password file")
                                          : std::string(" built in");
    if (Value != nullptr && InFile) Source += " (over the password file's)";
    Options.PasswordSources +=
        (Options.PasswordSources.empty() ? "" : ", ") + std::string(Name) + Source;
  }
  // An empty password would key the cipher or the file with nothing, or
  // let the first administrator in with none; a longer one than the server
  // keeps would be cut to another.
  for (const auto& [Password, Variable, Name] :
       {std::tuple{&S.EncryptionPassword, EncryptionPasswordVariable, "encryption-password"},
        std::tuple{&S.ConfigPassword, ConfigPasswordVariable, "config-password"},
        std::tuple{&S.AdministratorPassword, AdminPasswordVariable, "admin-password"}}) {
    const std::string Problem = TextProblem(Name, *Password, false);
    if (Problem.empty()) continue;
    Error = "the " + Problem + " (from " + Variable +
            (Options.PasswordFile.empty() ? std::string()
                                          : " or " + OSToNativeText(Options.PasswordFile)) +
            ")";
    return false;
  }
  return true;
}

std::string PasswordFileWarning(const std::string& FileName) {
  if (!OSFileReadableByOthers(FileName)) return {};
  return "the password file " + OSToNativeText(FileName) +
         " can be read by other users of this machine; make it readable by its owner only "
         "(chmod 600)";
}

std::string WorkingFolderProblem() {
  const std::string Native = OSGetNativeCurrentDirectory();
  if (Native.empty())
    return "the working folder cannot be told: " + OSErrorText(OSLastError()) +
           "; start the server in a folder that exists";
  std::string Folder;
  if (!OSFromNativeTextWhole(Native, Folder))
    return "the working folder " + Native + ": " + UnholdablePathText;
  // Relative paths are counted from it, and a path the server keeps is at
  // most that long.
  if (Folder.size() > LongestText)
    return "the working folder " + Native + " is longer than the " + std::to_string(LongestText) +
           " characters of a path the server keeps";
  return {};
}

}  // namespace vorlex
