#include "engine/server/host/host_log.h"

#include <cstdio>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/os/os_text.h"

namespace vorlex {

namespace {

THostLog& LogOf(std::intptr_t Owner) {
  return *reinterpret_cast<THostLog*>(Owner);
}

}  // namespace

THostLog::THostLog(std::size_t Capacity, std::size_t Waiting)
    : FCapacity(Capacity), FLines(TOSStandardStream::Error, Waiting) {}

void THostLog::Say(const std::string& Line) {
  FLines.Say(Line);
}

void THostLog::Attach(TDataEngine& Engine) {
  const auto Owner = reinterpret_cast<std::intptr_t>(this);
  Engine.SetServerLogEventCallback(Owner, [](std::intptr_t Self, const TDataLogRecord& Record) {
    LogOf(Self).Add(Record);
    return true;
  });
  Engine.SetServerLogCountCallback(Owner, [](std::intptr_t Self, std::int32_t& Count) {
    Count = LogOf(Self).Count();
    return true;
  });
  Engine.SetServerLogRecordCallback(
      Owner, [](std::intptr_t Self, std::int32_t Number, TDataLogRecord& Record) {
        Record = LogOf(Self).Get(Number);
        return true;
      });
}

std::string THostLog::Line(const TDataLogRecord& Record) {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MSec = 0;
  DecodeDate(Record.DateTime, Year, Month, Day);
  DecodeTime(Record.DateTime, Hour, Minute, Second, MSec);
  static const char* const Categories[] = {"INFO", "WARNING", "ERROR"};
  char Stamp[32];
  std::snprintf(Stamp, sizeof Stamp, "%04d-%02d-%02d %02d:%02d:%02d", Year, Month, Day, Hour,
                Minute, Second);
  std::string Line =
      std::string(Stamp) + " " + Categories[Record.Category < 3 ? Record.Category : 2];
  // The client the record is about, as the record names it: its address
  // and its user name in quotes (a name can hold spaces and brackets). The
  // record's texts come escaped; a quote is escaped here as well.
  if (!Record.Address.empty() || !Record.UserName.empty()) {
    Line += " [" + Record.Address;
    if (!Record.UserName.empty()) {
      std::string User;
      for (const char C : Record.UserName)
        User += C == '"' ? std::string("\\x22") : std::string(1, C);
      Line += (Record.Address.empty() ? "\"" : " \"") + User + "\"";
    }
    Line += "]";
  }
  // Engine text is Windows-1252; the terminal and log files take UTF-8.
  return OSToNativeText(Line + " " + Record.Message);
}

void THostLog::Add(const TDataLogRecord& Record) {
  // Under the ring's lock, so that the lines go in the order of the records.
  std::lock_guard<std::mutex> Guard(FLock);
  Say(Line(Record));
  FRecords.push_back(Record);
  if (FRecords.size() > FCapacity) FRecords.pop_front();
}

std::int32_t THostLog::Count() {
  std::lock_guard<std::mutex> Guard(FLock);
  return static_cast<std::int32_t>(FRecords.size());
}

TDataLogRecord THostLog::Get(std::int32_t Number) {
  std::lock_guard<std::mutex> Guard(FLock);
  if (Number < 1 || static_cast<std::size_t>(Number) > FRecords.size()) return {};
  return FRecords[static_cast<std::size_t>(Number - 1)];
}

bool THostLog::Saw(const std::string& Text) {
  std::lock_guard<std::mutex> Guard(FLock);
  for (const TDataLogRecord& Record : FRecords)
    if (Record.Message.rfind(Text, 0) == 0) return true;
  return false;
}

}  // namespace vorlex
