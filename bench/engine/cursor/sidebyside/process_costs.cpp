#include "bench/engine/cursor/sidebyside/process_costs.h"

#include <fcntl.h>
#include <linux/perf_event.h>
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

// A counter of this thread's system calls, or -1 when the kernel refuses it.
int OpenSystemCallCounter() {
  const long Id = SystemCallEntryId();
  if (Id < 0) return -1;
  perf_event_attr Attr;
  std::memset(&Attr, 0, sizeof Attr);
  Attr.type = PERF_TYPE_TRACEPOINT;
  Attr.size = sizeof Attr;
  Attr.config = static_cast<std::uint64_t>(Id);
  return static_cast<int>(syscall(SYS_perf_event_open, &Attr, 0, -1, -1, 0));
}

struct TSources {
  int SystemCalls = OpenSystemCallCounter();
  int Io = open("/proc/self/io", O_RDONLY);
  TProcessCosts SnapshotCost;
};

// The value after Name in the text of /proc/self/io, or 0.
std::uint64_t IoField(const char* Text, const char* Name) {
  const char* At = std::strstr(Text, Name);
  return At == nullptr ? 0 : std::strtoull(At + std::strlen(Name), nullptr, 10);
}

TProcessCosts Snapshot(const TSources& Sources) {
  TProcessCosts Now;
  Now.Allocations = HeapAllocations();
  if (Sources.SystemCalls >= 0) {
    std::uint64_t Count = 0;
    if (read(Sources.SystemCalls, &Count, sizeof Count) == sizeof Count) Now.SystemCalls = Count;
  }
  if (Sources.Io >= 0) {
    char Text[512];
    const ssize_t Read = pread(Sources.Io, Text, sizeof Text - 1, 0);
    Text[Read > 0 ? Read : 0] = 0;
    Now.ReadCalls = IoField(Text, "syscr: ");
    Now.WriteCalls = IoField(Text, "syscw: ");
    Now.WrittenBytes = IoField(Text, "wchar: ");
  }
  return Now;
}

std::uint64_t Less(std::uint64_t Value, std::uint64_t Cut) {
  return Value > Cut ? Value - Cut : 0;
}

TProcessCosts Difference(const TProcessCosts& Before, const TProcessCosts& After) {
  return {After.Allocations - Before.Allocations, After.SystemCalls - Before.SystemCalls,
          After.ReadCalls - Before.ReadCalls, After.WriteCalls - Before.WriteCalls,
          After.WrittenBytes - Before.WrittenBytes};
}

const TSources& Sources() {
  static TSources Opened = [] {
    TSources S;
    // Two snapshots back to back: what one pair of them costs by itself.
    const TProcessCosts First = Snapshot(S);
    S.SnapshotCost = Difference(First, Snapshot(S));
    return S;
  }();
  return Opened;
}

}  // namespace

TProcessCosts ProcessCostsNow() {
  return Snapshot(Sources());
}

bool SystemCallsCounted() {
  return Sources().SystemCalls >= 0;
}

TProcessCosts CostsBetween(const TProcessCosts& Before, const TProcessCosts& After) {
  const TProcessCosts Raw = Difference(Before, After);
  const TProcessCosts& Cut = Sources().SnapshotCost;
  return {Less(Raw.Allocations, Cut.Allocations), Less(Raw.SystemCalls, Cut.SystemCalls),
          Less(Raw.ReadCalls, Cut.ReadCalls), Less(Raw.WriteCalls, Cut.WriteCalls),
          Less(Raw.WrittenBytes, Cut.WrittenBytes)};
}

TProcessCosts& operator+=(TProcessCosts& Total, const TProcessCosts& Part) {
  Total.Allocations += Part.Allocations;
  Total.SystemCalls += Part.SystemCalls;
  Total.ReadCalls += Part.ReadCalls;
  Total.WriteCalls += Part.WriteCalls;
  Total.WrittenBytes += Part.WrittenBytes;
  return Total;
}

}  // namespace vorlex::sidebyside
