// The record a remote session hands to its trace callback for every connect,
// disconnect, request frame and reply. Short-string fields hold at most 255
// characters; the wire and stored forms are written field by field.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

enum TDataTraceEventType : std::uint8_t {
  teConnect = 0,
  teReconnect = 1,
  teDisconnect = 2,
  teRequest = 3,
  teReply = 4
};

struct TDataTraceRecord {
  // Date-time of the event (the engine's date-time value).
  double DateTime = 0;
  TDataTraceEventType EventType = teConnect;
  std::uint32_t Duration = 0;
  bool RemoteEncryption = false;
  std::uint8_t RemoteCompression = 0;
  std::string RemoteHost;
  std::string RemoteAddress;
  std::int32_t RemotePort = 0;
  std::string RemoteService;
  std::string RemoteUser;
  // teRequest only.
  std::uint16_t RequestCode = 0;
  std::string RequestName;
  std::int32_t RequestSize = 0;
  // teReply only.
  std::uint16_t ReplyResultCode = 0;
  std::string ReplyResultName;
  std::int32_t ReplySize = 0;
};

}  // namespace vorlex
