#include "bench/engine/cursor/sidebyside/process_costs.h"

#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "bench/engine/cursor/sidebyside/heap_counter.h"

namespace vorlex::sidebyside {
namespace {

// The tracepoint id of the kernel's system-call entry, or -1.
long SystemCallEntryId() {
  for (const char* Path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                           "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
    if (std::FILE* File = std::fopen(Path, "r")) {
      long Id = -1;
      const int Read = std::fscanf(File, "%ld", &Id);
      std::fclose(File);
      if (Read == 1) return Id;
    }
  }
  return -1;
}

// A counter of this thread's system calls, made disabled, or -1 when the
// kernel refuses it.
int OpenSystemCallCounter() {
  const long Id = SystemCallEntryId();
  if (Id < 0) return -1;
  perf_event_attr Attr;
  std::memset(&Attr, 0, sizeof Attr);
  Attr.type = PERF_TYPE_TRACEPOINT;
  Attr.size = sizeof Attr;
  Attr.config = static_cast<std::uint64_t>(Id);
  Attr.disabled = 1;
  return static_cast<int>(syscall(SYS_perf_event_open, &Attr, 0, -1, -1, 0));
}

// A count runs from its enabling to its disabling: the enabling call is not
// counted (its entry comes before the counter runs), the disabling one is
// (its entry comes while it runs); the calibration takes it off.
void StartCounting(int Counter) {
  ioctl(Counter, PERF_EVENT_IOC_RESET, 0);
  ioctl(Counter, PERF_EVENT_IOC_ENABLE, 0);
}

std::uint64_t StopCounting(int Counter) {
  ioctl(Counter, PERF_EVENT_IOC_DISABLE, 0);
  std::uint64_t Count = 0;
  return read(Counter, &Count, sizeof Count) == sizeof Count ? Count : 0;
}

// The value after Name in the text of /proc/self/io, or 0.
std::uint64_t IoField(const char* Text, const char* Name) {
  const char* At = std::strstr(Text, Name);
  return At == nullptr ? 0 : std::strtoull(At + std::strlen(Name), nullptr, 10);
}

TProcessCosts Snapshot(int Io) {
  TProcessCosts Now;
  Now.Allocations = HeapAllocations();
  if (Io >= 0) {
    char Text[512];
    const ssize_t Read = pread(Io, Text, sizeof Text - 1, 0);
    Text[Read > 0 ? Read : 0] = 0;
    Now.ReadCalls = IoField(Text, "syscr: ");
    Now.WriteCalls = IoField(Text, "syscw: ");
    Now.WrittenBytes = IoField(Text, "wchar: ");
  }
  return Now;
}

TProcessCosts Difference(const TProcessCosts& Before, const TProcessCosts& After) {
  return {After.Allocations - Before.Allocations, After.ReadCalls - Before.ReadCalls,
          After.WriteCalls - Before.WriteCalls, After.WrittenBytes - Before.WrittenBytes};
}

std::uint64_t Less(std::uint64_t Value, std::uint64_t Cut) {
  return Value > Cut ? Value - Cut : 0;
}

struct TSources {
  int Io = open("/proc/self/io", O_RDONLY);
  int SystemCalls = OpenSystemCallCounter();
  // What a pair of snapshots and an empty count cost by themselves.
  TProcessCosts SnapshotCost;
  std::uint64_t CountCost = 0;
};

const TSources& Sources() {
  static TSources Opened = [] {
    TSources S;
    const TProcessCosts First = Snapshot(S.Io);
    S.SnapshotCost = Difference(First, Snapshot(S.Io));
    if (S.SystemCalls >= 0) {
      StartCounting(S.SystemCalls);
      S.CountCost = StopCounting(S.SystemCalls);
    }
    return S;
  }();
  return Opened;
}

}  // namespace

TProcessCosts ProcessCostsNow() {
  return Snapshot(Sources().Io);
}

TProcessCosts CostsBetween(const TProcessCosts& Before, const TProcessCosts& After) {
  const TProcessCosts Raw = Difference(Before, After);
  const TProcessCosts& Cut = Sources().SnapshotCost;
  return {Less(Raw.Allocations, Cut.Allocations), Less(Raw.ReadCalls, Cut.ReadCalls),
          Less(Raw.WriteCalls, Cut.WriteCalls), Less(Raw.WrittenBytes, Cut.WrittenBytes)};
}

TProcessCosts& operator+=(TProcessCosts& Total, const TProcessCosts& Part) {
  Total.Allocations += Part.Allocations;
  Total.ReadCalls += Part.ReadCalls;
  Total.WriteCalls += Part.WriteCalls;
  Total.WrittenBytes += Part.WrittenBytes;
  return Total;
}

bool TSystemCallCount::Available() {
  return Sources().SystemCalls >= 0;
}

void TSystemCallCount::Start() {
  if (Available()) StartCounting(Sources().SystemCalls);
}

void TSystemCallCount::Stop() {
  if (Available()) FTotal += Less(StopCounting(Sources().SystemCalls), Sources().CountCost);
}

}  // namespace vorlex::sidebyside
