/*
 * Builds log records from entries and passes them to the engine's log hooks, with FLock held
 * around each engine call. MakeRecord is static and touches no shared state, so a record can be
 * built for a given time without a log.
 */
#include "engine/server/log/server_log.h"

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/data_log_record.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/server/log/log_text.h"

namespace vorlex {

TDataLogRecord TServerLog::MakeRecord(const TLogEntry& Entry, double Now) {
  TDataLogRecord Record;
  Record.DateTime = Now;
  Record.Category = Entry.Category;
  Record.EventType = Entry.EventType;
  Record.Message = EscapeLogText(Entry.Message, LogMessageCapacity);
  Record.ServerVersion = ServerEngineVersion;
  Record.ClientVersion = Entry.ClientVersion;
  Record.Address = EscapeLogText(Entry.Address, LogAddressCapacity);
  Record.Encrypted = Entry.Encrypted;
  Record.UserName = EscapeLogText(Entry.UserName, LogUserNameCapacity);
  Record.RequestCode = Entry.RequestCode;
  Record.RequestName = TDataEngine::TranslateRequestConstant(Entry.RequestCode);
  Record.ThreadID = Entry.ThreadID;
  Record.SessionID = Entry.SessionID;
  Record.CutTexts();
  return Record;
}

void TServerLog::LogEvent(const TLogEntry& Entry) {
  std::lock_guard<std::mutex> Lock(FLock);
  // The clock is read under the same lock as the hand-over, so records reach the host in the order
  // in which their times were taken.
  FEngine.LogServerEvent(MakeRecord(Entry, OSLocalDateTime()));
}

// The lock covers this call only: the count may be out of date by the time GetLogRecord is called.
std::int32_t TServerLog::GetLogCount() {
  std::lock_guard<std::mutex> Lock(FLock);
  return FEngine.GetServerLogCount();
}

void TServerLog::GetLogRecord(std::int32_t Number, TDataLogRecord& Record) {
  std::lock_guard<std::mutex> Lock(FLock);
  FEngine.GetServerLogRecord(Number, Record);
}

}  // namespace vorlex
