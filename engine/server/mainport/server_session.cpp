/*
 * Builds a client session's engine-side resources and ties their lifetime to the session object.
 * The constructor makes the private directory first and then starts the engine session that uses
 * it; the destructor undoes the two in reverse. The path helpers derive an in-memory database name
 * from user and client. DisplayConnect obtains the host's object, which the other display hooks
 * then pass back, so it has to run before them.
 */
#include "engine/server/mainport/server_session.h"

#include <cctype>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/os_directories.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// The high half of a byte comes first: 0x3f gives "3f". Bytes beyond the digest's length are
// ignored.
std::string HexOf(const TMD5Digest& Digest, std::size_t Bytes) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Text;
  for (std::size_t I = 0; I < Bytes && I < Digest.size(); ++I) {
    Text += Hex[Digest[I] >> 4];
    Text += Hex[Digest[I] & 15];
  }
  return Text;
}

}  // namespace

// Lower-casing first gives "Bob" and "bob" one key. Eight digest bytes make 16 hex digits, so the
// "@" in a path always stands at the same place.
std::string MemoryUserKey(const std::string& UserName) {
  std::string Lower = UserName;
  for (char& C : Lower) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return HexOf(MD5String(Lower), MemoryUserKeyBytes);
}

std::string MemoryPathOf(const std::string& UserName, const std::string& ClientID) {
  // A path longer than a short string would be cut, and two cut paths could
  // meet: an identifier that long is replaced by its digest.
  std::string Client = ClientID;
  // 200 characters are kept as they are; 201 become 32 hex digits.
  if (Client.size() > MaxMemoryClientLength) Client = HexOf(MD5String(ClientID), 16);
  return MemoryUserKey(UserName) + "@" + Client;
}

TServerSession::TServerSession(std::uint32_t Id, TDataEngine& Engine,
                               const std::string& TempDirectory)
    : TBaseSession(Id), FEngine(Engine) {
  // Result databases carry every right: one client's files must be out of
  // every other client's reach.
  FPrivateDirectory = OSCreatePrivateDirectory(TempDirectory);
  if (FPrivateDirectory.empty())
    RaiseEngineError(VORLEX_REMOTEUNKNOWN,
                     {.Message = "Cannot create the session's private directory in " +
                                 TempDirectory + ": " + OSErrorText(OSLastError())});
  Engine.StartDataSession(FDataSession);
  if (FDataSession == nullptr) {
    // A constructor that raises gets no destructor call, so the directory must be removed here.
    OSRemoveDirectoryTree(FPrivateDirectory);
    RaiseEngineError(VORLEX_REMOTEUNKNOWN, {.Message = "No engine session"});
  }
  FDataSession->SetPrivateDirectory(FPrivateDirectory);
  FDataSession->MarkServesClient();
}

TServerSession::~TServerSession() {
  // The engine session closes first, since its files may still be open in the directory removed
  // next.
  FEngine.CloseDataSession(FDataSession);
  OSRemoveDirectoryTree(FPrivateDirectory);
}

std::string TServerSession::MemoryPath() const {
  return MemoryPathOf(UserName(), ClientID());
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
