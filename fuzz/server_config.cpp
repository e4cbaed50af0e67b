// The server's configuration file: an input is a selector byte and either
// the whole file as it stands (selector's high bit) or a plain body that
// the target compresses and enciphers as the server does, under the version
// the selector picks, so that mutations reach the body's reader behind the
// cipher. The configuration is read, questioned (users, logins, addresses,
// databases, procedures, events), changed and written back, and the written
// file is read again.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/engine/engine_owner.h"
#include "engine/server/config/config_options.h"
#include "engine/server/config/configuration.h"
#include "fuzz/support/fuzz_harness.h"
#include "tests/engine/server/config/config_file_image.h"

namespace vorlex::fuzz {
namespace {

constexpr std::uint8_t WholeFile = 0x80;
const std::int64_t Versions[] = {42500, 40000, 40200, 40500, 40900, 42200, 42300, 99999};

std::unique_ptr<TConfiguration> Open() {
  TConfigurationOptions Options;
  Options.FileName = Scratch() + "dbsrvr.scf";
  auto Config = std::make_unique<TConfiguration>(std::move(Options));
  Config->SetPassword(DefaultServerConfigPassword);
  Config->ReadFromFile();
  return Config;
}

void Question(TConfiguration& Config) {
  std::vector<std::string> Names;
  Config.GetUserList(Names);
  for (const std::string& Name : Names) {
    TConfigUserSettings User;
    Config.GetUser(Name, User);
    Config.LoginUser(Name, "pw");
    Config.CheckUserMaxConnections(Name);
    Config.DisconnectUser(Name);
  }
  Names.clear();
  Config.GetAllDatabaseList(Names);
  for (const std::string& Name : Names) {
    std::vector<std::string> Users;
    Config.GetDatabaseUserList(Name, Users);
    std::string Path;
    Config.CheckForDatabase("bob", Name, Path);
  }
  Names.clear();
  Config.GetAllProcedureList(Names);
  for (const std::string& Name : Names) Config.CheckForProcedure("bob", Name);
  Names.clear();
  Config.GetEventList(Names);
  for (const std::string& Name : Names) {
    TConfigEventSettings Event;
    double LastRun = 0;
    bool InProgress = false;
    Config.GetEvent(Name, Event, LastRun, InProgress);
  }
  Config.CheckIPAddress("192.0.2.1");
  Config.CheckIPAddress("::1");
  Config.GetServer();
}

}  // namespace

std::vector<std::string> Seeds() {
  EngineErrorsOnly([] {
    auto Config = Open();
    Config->AddUser("bob", {"pw", "Bob", false, 4});
    std::string Invalid;
    Config->AddDatabase("db", "d", "", Invalid);
    Config->AddDatabaseUser("db", "*", 1);
    Config->AddProcedure("proc", "p");
    Config->AddProcedureUser("proc", "b*", 1);
    TConfigEventSettings Event;
    Event.RunType = rtMonthly;
    Config->AddEvent("ev", Event);
    Config->WriteToFile();
  });
  const std::string File = ScratchFile("dbsrvr.scf");
  const std::string Body = testing::PlainBody(File, DefaultServerConfigPassword);
  ClearScratch({"vorlex.lck"});
  return {std::string(1, '\0') + Body, std::string(1, '\x05') + Body,
          std::string(1, static_cast<char>(WholeFile)) + File};
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  if (Size == 0) return 0;
  // The configuration reads the engine's settings (its temporary directory).
  static TScopedDataEngine Engine;
  const std::uint8_t Selector = Data[0];
  const std::string Rest = fuzz::Text(Data + 1, Size - 1);
  ClearScratch({"vorlex.lck"});
  PutScratchFile("dbsrvr.scf",
                 (Selector & WholeFile) != 0
                     ? Rest
                     : testing::EncipheredFile(Rest, DefaultServerConfigPassword,
                                               Versions[Selector % std::size(Versions)]));
  EngineErrorsOnly([] {
    auto Config = Open();
    Question(*Config);
    // A change writes the file back at once: the added user is on disk.
    Config->AddUser("fuzz-check", {});
    auto Again = Open();
    TConfigUserSettings User;
    if (!Again->GetUser("fuzz-check", User)) Fault("a configuration written back lost a user");
    Question(*Again);
  });
  return 0;
}
