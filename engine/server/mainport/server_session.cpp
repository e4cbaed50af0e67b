#include "engine/server/mainport/server_session.h"

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/os_directories.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

TServerSession::TServerSession(std::uint32_t Id, TDataEngine& Engine,
                               const std::string& TempDirectory)
    : TBaseSession(Id), FEngine(Engine) {
  // Result databases carry every right: one client's files must be out of
  // every other client's reach.
  FPrivateDirectory = OSCreatePrivateDirectory(TempDirectory);
  if (FPrivateDirectory.empty())
    RaiseEngineError(VORLEX_REMOTEUNKNOWN,
                     {.Message = "Cannot create the session's private directory"});
  Engine.StartDataSession(FDataSession);
  if (FDataSession == nullptr) {
    OSRemoveDirectoryTree(FPrivateDirectory);
    RaiseEngineError(VORLEX_REMOTEUNKNOWN, {.Message = "No engine session"});
  }
  FDataSession->SetPrivateDirectory(FPrivateDirectory);
}

TServerSession::~TServerSession() {
  FEngine.CloseDataSession(FDataSession);
  OSRemoveDirectoryTree(FPrivateDirectory);
}

void TServerSession::DisplayConnect() {
  FUserData = FEngine.ServerConnect(Encrypted(), Address());
}

void TServerSession::DisplayReconnect() {
  FEngine.ServerReconnect(Encrypted(), Address(), FUserData);
}

void TServerSession::DisplayLogin() {
  FEngine.ServerLogin(UserName(), FUserData);
}

void TServerSession::DisplayLogout() {
  FEngine.ServerLogout(FUserData);
}

void TServerSession::DisplayDisconnect() {
  FEngine.ServerDisconnect(FUserData, LastAddress());
}

}  // namespace vorlex
