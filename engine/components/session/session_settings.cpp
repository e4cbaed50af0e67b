// The session component's settings: live ones reach a running engine
// session at once, inactive-only ones are refused while it runs.

#include "engine/components/engine/checked_path.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/session/data_session.h"
#include "platform/data/data_errors.h"

namespace vorlex {

// Returns true only when the caller should store Value. Equality is tested first, so setting the
// present value again is accepted even on an active session; a real change then raises in
// CheckInactive, before the caller has touched its field.
template <typename T>
bool TVORLEXSession::InactiveChange(const T& Current, const T& Value) const {
  if (Current == Value) return false;
  CheckInactive();
  return true;
}

// The live setters share this pattern: an equal value returns without calling the engine, and a
// new one is stored even with no engine session, which gets it only if one exists.
void TVORLEXSession::SetForceBufferFlush(bool Value) {
  if (FForceBufferFlush == Value) return;
  FForceBufferFlush = Value;
  if (FHandle != nullptr) FHandle->SetForceBufferFlush(Value);
}

void TVORLEXSession::SetLockRetryCount(std::uint8_t Value) {
  if (FLockRetryCount == Value) return;
  FLockRetryCount = Value;
  if (FHandle != nullptr) FHandle->SetLockRetries(Value);
}

void TVORLEXSession::SetLockWaitTime(std::uint16_t Value) {
  if (FLockWaitTime == Value) return;
  FLockWaitTime = Value;
  if (FHandle != nullptr) FHandle->SetLockWait(Value);
}

void TVORLEXSession::SetLockProtocol(TLockProtocol Value) {
  if (FLockProtocol == Value) return;
  FLockProtocol = Value;
  // The engine takes the protocol as a number, so the order of the enumerators matters:
  // lpPessimistic goes over as 0, lpOptimistic as 1.
  if (FHandle != nullptr) FHandle->SetLockProtocol(static_cast<std::uint8_t>(Value));
}

// A longer path cut to 255 characters would name another directory.
void TVORLEXSession::SetPrivateDir(const std::string& Value) {
  // Converted before the comparison because the field holds the converted form; otherwise
  // "data\tmp" would count as a change from "data/tmp".
  const std::string Path = ConvertSlashes(Value);
  if (FPrivateDir == Path) return;
  // A refused path raises before the assignment, so both the field and the engine session keep the
  // former directory.
  FPrivateDir = CheckedPathLength(Path);
  if (FHandle != nullptr) FHandle->SetPrivateDirectory(Path);
}

void TVORLEXSession::SetProgressSteps(std::uint16_t Value) {
  // 100 is accepted, while 101 is dropped without an error and the former value stays.
  if (FProgressSteps == Value || Value > 100) return;
  FProgressSteps = Value;
  if (FHandle != nullptr) FHandle->SetProgress(Value);
}

void TVORLEXSession::SetStrictChangeDetection(bool Value) {
  if (FStrictChangeDetection == Value) return;
  FStrictChangeDetection = Value;
  if (FHandle != nullptr) FHandle->SetStrictChangeDetection(Value);
}

// Nothing is handed to the engine here or in the other inactive-only setters: a change gets
// through only while FHandle is null.
void TVORLEXSession::SetSessionType(TSessionType Value) {
  if (InactiveChange(FSessionType, Value)) FSessionType = Value;
}

void TVORLEXSession::SetRemoteEncryption(bool Value) {
  if (InactiveChange(FRemoteEncryption, Value)) FRemoteEncryption = Value;
}

void TVORLEXSession::SetRemoteEncryptionPassword(const std::string& Value) {
  if (InactiveChange(FRemoteEncryptionPassword, Value)) FRemoteEncryptionPassword = Value;
}

void TVORLEXSession::SetRemoteCompression(std::uint8_t Value) {
  if (FRemoteCompression == Value) return;
  FRemoteCompression = Value;
  if (FHandle != nullptr) FHandle->RemoteCompression = Value;
}

void TVORLEXSession::SetRemoteHost(const std::string& Value) {
  if (InactiveChange(FRemoteHost, Value)) FRemoteHost = Value;
}

void TVORLEXSession::SetRemoteAddress(const std::string& Value) {
  if (InactiveChange(FRemoteAddress, Value)) FRemoteAddress = Value;
}

void TVORLEXSession::SetRemotePort(std::int32_t Value) {
  if (InactiveChange(FRemotePort, Value)) FRemotePort = Value;
}

void TVORLEXSession::SetRemoteService(const std::string& Value) {
  if (InactiveChange(FRemoteService, Value)) FRemoteService = Value;
}

void TVORLEXSession::SetRemoteTrace(bool Value) {
  if (FRemoteTrace == Value) return;
  FRemoteTrace = Value;
  if (FHandle != nullptr) FHandle->RemoteTrace = Value;
}

void TVORLEXSession::SetRemoteUser(const std::string& Value) {
  if (InactiveChange(FRemoteUser, Value)) FRemoteUser = Value;
}

void TVORLEXSession::SetRemotePassword(const std::string& Value) {
  if (InactiveChange(FRemotePassword, Value)) FRemotePassword = Value;
}

void TVORLEXSession::SetRemoteTimeout(std::uint16_t Value) {
  // Raised before the comparison, so that asking for 10 when the field already holds 60 counts as
  // no change. With 90 in the field, the same call stores 60 and passes 60 on.
  if (Value < 60) Value = 60;
  if (FRemoteTimeout == Value) return;
  FRemoteTimeout = Value;
  if (FHandle != nullptr) FHandle->RemoteTimeout = Value;
}

void TVORLEXSession::SetRemotePing(bool Value) {
  if (FRemotePing == Value) return;
  FRemotePing = Value;
  if (FHandle != nullptr) FHandle->SetPing(Value);
}

void TVORLEXSession::SetRemotePingInterval(std::uint16_t Value) {
  // The same order as in SetRemoteTimeout: 29 becomes 30 before it is compared, stored or passed
  // on. The interval is kept even while FRemotePing is off.
  if (Value < 30) Value = 30;
  if (FRemotePingInterval == Value) return;
  FRemotePingInterval = Value;
  if (FHandle != nullptr) FHandle->SetPingInterval(Value);
}

}  // namespace vorlex
