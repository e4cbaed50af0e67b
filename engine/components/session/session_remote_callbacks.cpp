// The callbacks a remote session component registers on its engine session:
// each hands the engine's values to the matching event and answers success;
// an unassigned event leaves the values as the engine passed them. The login
// callback falls back to the installed login prompt.

#include <algorithm>
#include <string>

#include "engine/components/session/vorlex_session.h"
#include "engine/storage/session/data_session.h"
#include "platform/data/prompts.h"

namespace vorlex {

namespace {

// Owner must be a number that RegisterRemoteCallbacks made from a live component. The callbacks
// use the result without a null check, so the 0 that UnregisterRemoteCallbacks passes must not
// arrive here.
TVORLEXSession* Component(std::intptr_t Owner) {
  return reinterpret_cast<TVORLEXSession*>(Owner);
}

// Only ever shortens: with MaxLength 4, "abcdef" becomes "abcd" and "ab" stays "ab". A negative
// limit is raised to 0 before the cast, since -1 as an unsigned size would be huge and cut
// nothing.
void CutTo(std::string& Text, int MaxLength) {
  Text.resize(std::min(Text.size(), static_cast<std::size_t>(std::max(MaxLength, 0))));
}

// The answer tells the engine whether to try the login at all.
bool RemoteLogin(std::intptr_t Owner, std::string& UserName, int UserNameMax, std::string& Password,
                 int PasswordMax) {
  TVORLEXSession* Sender = Component(Owner);
  // Starts as true, so a handler that fills in the name and password but leaves Continue alone
  // lets the login go ahead.
  bool Continue = true;
  if (Sender->OnRemoteLogin) {
    Sender->OnRemoteLogin(Sender, UserName, Password, Continue);
  } else {
    Continue = PromptLogin(Sender, UserName, Password);
  }
  // The cut comes after both branches, so handler and prompt answers alike keep within the
  // engine's limits.
  CutTo(UserName, UserNameMax);
  CutTo(Password, PasswordMax);
  return Continue;
}

// The handler's answer travels back through the StayConnected reference. The return value stays
// true even when the handler chooses to disconnect.
bool RemoteTimeout(std::intptr_t Owner, bool& StayConnected) {
  TVORLEXSession* Sender = Component(Owner);
  if (Sender->OnRemoteTimeout) Sender->OnRemoteTimeout(Sender, StayConnected);
  return true;
}

bool RemoteSendProgress(std::intptr_t Owner, std::int32_t Bytes, std::uint16_t Percent) {
  TVORLEXSession* Sender = Component(Owner);
  if (Sender->OnRemoteSendProgress) Sender->OnRemoteSendProgress(Sender, Bytes, Percent);
  return true;
}

bool RemoteReceiveProgress(std::intptr_t Owner, std::int32_t Bytes, std::uint16_t Percent) {
  TVORLEXSession* Sender = Component(Owner);
  if (Sender->OnRemoteReceiveProgress) Sender->OnRemoteReceiveProgress(Sender, Bytes, Percent);
  return true;
}

bool RemoteTrace(std::intptr_t Owner, const TDataTraceRecord& Record) {
  TVORLEXSession* Sender = Component(Owner);
  if (Sender->OnRemoteTrace) {
    // Made inside the check, so a session without a trace handler skips the copy.
    const TTraceRecord Copy = Record;
    Sender->OnRemoteTrace(Sender, Copy);
  }
  return true;
}

bool RemoteReconnect(std::intptr_t Owner, bool& Continue, bool& StopAsking) {
  TVORLEXSession* Sender = Component(Owner);
  if (Sender->OnRemoteReconnect) Sender->OnRemoteReconnect(Sender, Continue, StopAsking);
  return true;
}

bool RemoteProcedureProgress(std::intptr_t Owner, const std::string& Status, std::uint16_t Percent,
                             bool& Abort) {
  TVORLEXSession* Sender = Component(Owner);
  if (Sender->OnRemoteProcedureProgress) {
    Sender->OnRemoteProcedureProgress(Sender, Status, Percent, Abort);
  }
  return true;
}

}  // namespace

// Needs FHandle set. The engine session keeps this component's address as a plain number, so the
// callbacks must be unregistered before the component is destroyed.
void TVORLEXSession::RegisterRemoteCallbacks() {
  TDataSession& Remote = *FHandle;
  const auto Self = reinterpret_cast<std::intptr_t>(this);
  Remote.SetSendCallback(Self, RemoteSendProgress);
  Remote.SetReceiveCallback(Self, RemoteReceiveProgress);
  Remote.SetTraceCallback(Self, RemoteTrace);
  Remote.SetTimeoutCallback(Self, RemoteTimeout);
  Remote.SetReconnectCallback(Self, RemoteReconnect);
  Remote.SetLoginCallback(Self, RemoteLogin);
  Remote.SetProcedureProgressCallback(Self, RemoteProcedureProgress);
}

// Must run while FHandle still points to the engine session. A callback added to
// RegisterRemoteCallbacks needs its clearing line here too, or the engine keeps the old address.
void TVORLEXSession::UnregisterRemoteCallbacks() {
  TDataSession& Remote = *FHandle;
  Remote.SetSendCallback(0, nullptr);
  Remote.SetReceiveCallback(0, nullptr);
  Remote.SetTraceCallback(0, nullptr);
  Remote.SetTimeoutCallback(0, nullptr);
  Remote.SetReconnectCallback(0, nullptr);
  Remote.SetLoginCallback(0, nullptr);
  Remote.SetProcedureProgressCallback(0, nullptr);
}

}  // namespace vorlex
