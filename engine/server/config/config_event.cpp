#include "engine/server/config/config_event.h"

#include <cmath>

#include "engine/server/config/config_buffer.h"

namespace vorlex {

namespace {

// The date part and the time of day of a date-time, as the platform takes
// them apart: the time of day of a date before 1899-12-30 counts forward too.
double DatePart(double DateTime) {
  return std::trunc(DateTime);
}

double TimePart(double DateTime) {
  return std::fabs(DateTime - std::trunc(DateTime));
}

}  // namespace

void TConfigEvent::SetInProgress(bool InProgress, double Now) {
  FInProgress = InProgress;
  if (!InProgress) return;
  if (FSettings.RunType == rtHourly) {
    FRunTime = Now;
    return;
  }
  const double Start = TimePart(FSettings.StartTime);
  const double Day = TimePart(Now) < Start ? DatePart(Now) - 1 : DatePart(Now);
  FRunTime = Day + Start;
}

void TConfigEvent::ReadFromBuffer(TConfigBuffer& Buffer) {
  FSettings.Description = Buffer.ReadStr();
  // A run type this engine does not know is kept as it is; the scheduler
  // runs no such event.
  FSettings.RunType = static_cast<TEventRunType>(Buffer.ReadByte());
  FSettings.StartDate = Buffer.ReadFloat();
  FSettings.EndDate = Buffer.ReadFloat();
  FSettings.StartTime = Buffer.ReadFloat();
  FSettings.EndTime = Buffer.ReadFloat();
  FSettings.Interval = Buffer.ReadWord();
  // Two copies of the first weekday flags precede the flags themselves;
  // only the flags count.
  Buffer.ReadByte();
  Buffer.ReadByte();
  Buffer.ReadFlags(FSettings.Days.data(), static_cast<int>(FSettings.Days.size()));
  FSettings.DayOfMonth = Buffer.ReadByte();
  FSettings.DayOfWeek = Buffer.ReadByte();
  Buffer.ReadFlags(FSettings.Months.data(), static_cast<int>(FSettings.Months.size()));
  FLastRun = Buffer.ReadFloat();
}

void TConfigEvent::WriteToBuffer(TConfigBuffer& Buffer) const {
  Buffer.WriteStr(FSettings.Description);
  Buffer.WriteByte(FSettings.RunType);
  Buffer.WriteFloat(FSettings.StartDate);
  Buffer.WriteFloat(FSettings.EndDate);
  Buffer.WriteFloat(FSettings.StartTime);
  Buffer.WriteFloat(FSettings.EndTime);
  Buffer.WriteWord(FSettings.Interval);
  Buffer.WriteFlags(FSettings.Days.data(), 2);
  Buffer.WriteFlags(FSettings.Days.data(), static_cast<int>(FSettings.Days.size()));
  Buffer.WriteByte(FSettings.DayOfMonth);
  Buffer.WriteByte(FSettings.DayOfWeek);
  Buffer.WriteFlags(FSettings.Months.data(), static_cast<int>(FSettings.Months.size()));
  Buffer.WriteFloat(FLastRun);
}

}  // namespace vorlex
