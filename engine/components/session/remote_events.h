// The events through which a remote session reaches the application while it
// connects to its server and exchanges requests with it. The sender is the
// session component.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/storage/session/data_trace_record.h"

namespace vorlex {

class TObject;

// A copy of one trace record of a remote session.
using TTraceRecord = TDataTraceRecord;

// Asked when the session has no complete user name and password to log in
// with; clearing Continue gives the login up.
using TLoginEvent = std::function<void(TObject* Sender, std::string& UserName,
                                       std::string& Password, bool& Continue)>;
// The server has not answered within RemoteTimeout seconds.
using TTimeoutEvent = std::function<void(TObject* Sender, bool& StayConnected)>;
// Bytes sent or received so far for the request, and the percentage done.
using TSendReceiveProgressEvent =
    std::function<void(TObject* Sender, std::int32_t NumBytes, std::uint16_t PercentDone)>;
using TTraceEvent = std::function<void(TObject* Sender, const TTraceRecord& TraceRecord)>;
// The connection was lost; StopAsking refuses every later reconnection.
using TReconnectEvent = std::function<void(TObject* Sender, bool& Continue, bool& StopAsking)>;
// Progress of a server procedure this session called; Abort asks the
// procedure to stop.
using TProcedureProgressEvent = std::function<void(TObject* Sender, const std::string& Status,
                                                   std::uint16_t PercentDone, bool& Abort)>;

}  // namespace vorlex
