// TServerLog: the one road by which the server's log records reach the host.
// It fills a TDataLogRecord from an entry (the server version, the time, the
// request's name, texts escaped and cut to their fields, log_text.h) and
// hands it to the engine's log hook under the log lock, so records arrive
// one at a time. The server keeps no log of its own: the count and the
// records are asked from the host.
//
// Lock order: a session or configuration lock may be held while logging;
// the host's log hooks must not take either.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "engine/server/log/log_kinds.h"

namespace vorlex {

class TDataEngine;
struct TDataLogRecord;

// The server's own engine version in its records: 4.25.
inline constexpr std::int64_t ServerEngineVersion = 42500;

// One event as the server reports it; the time and the server version are
// added by the log.
struct TLogEntry {
  TLogCategory Category = lcInformation;
  TLogEventType EventType = leNone;
  std::string Message{};
  std::int64_t ClientVersion = 0;
  std::string Address{};
  bool Encrypted = false;
  std::string UserName{};
  std::uint16_t RequestCode = 0;
  std::uint32_t ThreadID = 0;
  std::uint32_t SessionID = 0;
};

class TServerLog {
 public:
  explicit TServerLog(TDataEngine& Engine) : FEngine(Engine) {}
  TServerLog(const TServerLog&) = delete;
  TServerLog& operator=(const TServerLog&) = delete;

  void LogEvent(const TLogEntry& Entry);
  // The record LogEvent would hand over for Entry at local time Now.
  static TDataLogRecord MakeRecord(const TLogEntry& Entry, double Now);
  std::int32_t GetLogCount();
  void GetLogRecord(std::int32_t Number, TDataLogRecord& Record);

 private:
  TDataEngine& FEngine;
  std::mutex FLock;
};

}  // namespace vorlex
