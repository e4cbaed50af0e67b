// The application callbacks of an engine session. Each is stored as a pair of
// an owner value, handed back as the first argument, and a function; the
// engine uses a function's result only where the session's dispatcher says so.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

class TSafeObject;
struct TDataTraceRecord;

// User name and password in-out with their maximum lengths; true = try to
// log in with them.
using pLoginCallback = bool (*)(std::intptr_t Owner, std::string& UserName, int UserNameMax,
                                std::string& Password, int PasswordMax);
// Whether to keep waiting for the server's reply.
using pTimeoutCallback = bool (*)(std::intptr_t Owner, bool& KeepWaiting);
// Bytes sent (received) so far and the percentage of the whole.
using pProgressCallback = bool (*)(std::intptr_t Owner, std::int32_t Bytes, std::uint16_t Percent);
// A copy of one trace record of a remote session.
using pTraceCallback = bool (*)(std::intptr_t Owner, const TDataTraceRecord& Record);
// Continue is true on entry; RefuseAll refuses every later reconnect.
using pReconnectCallback = bool (*)(std::intptr_t Owner, bool& Continue, bool& RefuseAll);
// The directory of a database name (also "Memory"), cut to PathMax characters.
using pGetPathCallback = bool (*)(std::intptr_t Owner, const std::string& DatabaseName,
                                  std::string& Path, int PathMax);
// The client's rights on a database as a bit set (bit n = right n).
using pGetRightsCallback = bool (*)(std::intptr_t Owner, const std::string& DatabaseName,
                                    std::uint32_t& Rights);
// Raises the engine error of a refused right on a database or procedure.
using pCheckRightsCallback = bool (*)(std::intptr_t Owner, TSafeObject* Object, std::uint8_t Right);
// True = a password was supplied (added with TDataSession::AddPassword).
using pPasswordCallback = bool (*)(std::intptr_t Owner);
// Status text and percentage of a running server procedure; Abort in-out.
using pProcedureProgressCallback = bool (*)(std::intptr_t Owner, const std::string& Status,
                                            std::uint16_t Percent, bool& Abort);

// One owner value and function.
template <typename Function>
struct TSessionCallback {
  std::intptr_t Owner = 0;
  Function Callback = nullptr;

  bool Assigned() const { return Callback != nullptr; }
};

}  // namespace vorlex
