/*
 * Keeps one process-wide table of armed failures that operations consult as they run. Named
 * operations and writes are separate mechanisms: Check and Fails count calls per armed name, while
 * PlanWrite numbers the writes and FinishWrite carries out an end of the process that the plan
 * postponed. One mutex guards the armed settings; the atomic flags let unarmed calls skip it, so a
 * flag changes only under the mutex, together with its setting.
 */
#include "engine/foundation/os/files/failure_injection.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <mutex>

#include "engine/foundation/os/os_errors.h"

namespace vorlex {

namespace {

struct ArmedFailure {
  int CallsSeen = 0;
  int Nth = 0;
  int Error = 0;
  int Count = 1;
};

// The one armed write fate: which write, and what becomes of it.
enum class TWriteFate { None, Cut, EndBefore, EndAfter };

struct ArmedWrite {
  TWriteFate Fate = TWriteFate::None;
  std::uint64_t Nth = 0;
  std::int32_t Bytes = 0;
  OSFailureInjection::TAfterCut Then = OSFailureInjection::TAfterCut::Fail;
  int Error = 0;
};

struct FailureTable {
  std::mutex Mutex;
  std::map<std::string, ArmedFailure, std::less<>> Armed;
  std::atomic<bool> AnyArmed{false};
  std::atomic<std::uint64_t> Calls{0};
  ArmedWrite Write;
  std::atomic<bool> WriteArmed{false};
  std::atomic<std::uint64_t> Writes{0};
};

// Ends the process as kill -9 does: nothing of it runs any more.
[[noreturn]] void EndProcessNow() {
  std::raise(SIGKILL);
  for (;;) {
  }
}

// Never destroyed, like the handle table: file calls made while the process
// exits still check it.
FailureTable& Table() {
  static FailureTable& table = *new FailureTable;
  return table;
}

}  // namespace

void OSFailureInjection::Arm(const std::string& Operation, int Nth, int Error, int Count) {
  FailureTable& table = Table();
  std::lock_guard guard(table.Mutex);
  // Replacing the whole entry also sets CallsSeen back to 0, so Nth counts from this arming; an
  // Nth below 1 means the next call.
  table.Armed[Operation] = ArmedFailure{0, Nth < 1 ? 1 : Nth, Error, Count};
  table.AnyArmed.store(true, std::memory_order_release);
}

void OSFailureInjection::Disarm(const std::string& Operation) {
  FailureTable& table = Table();
  std::lock_guard guard(table.Mutex);
  table.Armed.erase(Operation);
  // Other names may still be armed, so the flag follows what is left in the map. A write arming is
  // untouched.
  table.AnyArmed.store(!table.Armed.empty(), std::memory_order_release);
}

void OSFailureInjection::DisarmAll() {
  FailureTable& table = Table();
  std::lock_guard guard(table.Mutex);
  table.Armed.clear();
  // The write counter keeps its value; only a new write arming restarts it.
  table.Write = ArmedWrite{};
  table.WriteArmed.store(false, std::memory_order_release);
  table.AnyArmed.store(false, std::memory_order_release);
}

void OSFailureInjection::ArmCutWrite(int Nth, std::int32_t Bytes, TAfterCut Then, int Error) {
  FailureTable& table = Table();
  std::lock_guard guard(table.Mutex);
  // Numbering restarts here, so the next write is number 1 when it is compared with Nth.
  table.Writes.store(0, std::memory_order_relaxed);
  table.Write = ArmedWrite{TWriteFate::Cut, static_cast<std::uint64_t>(Nth < 1 ? 1 : Nth),
                           std::max<std::int32_t>(Bytes, 0), Then, Error};
  table.WriteArmed.store(true, std::memory_order_release);
}

void OSFailureInjection::ArmProcessEnd(int Nth, TEndMoment When) {
  FailureTable& table = Table();
  std::lock_guard guard(table.Mutex);
  table.Writes.store(0, std::memory_order_relaxed);
  table.Write =
      ArmedWrite{When == TEndMoment::BeforeWrite ? TWriteFate::EndBefore : TWriteFate::EndAfter,
                 static_cast<std::uint64_t>(Nth < 1 ? 1 : Nth), 0, TAfterCut::EndProcess, 0};
  table.WriteArmed.store(true, std::memory_order_release);
}

std::uint64_t OSFailureInjection::WritesSeen() {
  return Table().Writes.load(std::memory_order_relaxed);
}

OSFailureInjection::TWritePlan OSFailureInjection::PlanWrite(std::int32_t Count) {
  FailureTable& table = Table();
  TWritePlan plan{Count, 0, false};
  if (!table.WriteArmed.load(std::memory_order_acquire)) {
    // Unarmed writes are still counted, without the mutex, so WritesSeen works with nothing armed.
    table.Writes.fetch_add(1, std::memory_order_relaxed);
    return plan;
  }
  std::lock_guard guard(table.Mutex);
  // Arming holds this same lock while it resets the counter, so a reset cannot fall between taking
  // this number and comparing it with Nth.
  const std::uint64_t write = table.Writes.fetch_add(1, std::memory_order_relaxed) + 1;
  const ArmedWrite& armed = table.Write;
  // Equality makes the fate strike once; later writes pass although the arming stays in place.
  if (armed.Fate == TWriteFate::None || write != armed.Nth) return plan;
  switch (armed.Fate) {
    case TWriteFate::EndBefore:
      EndProcessNow();
    case TWriteFate::EndAfter:
      plan.EndAfter = true;
      break;
    case TWriteFate::Cut:
      // With Bytes armed as 100, a write of 4096 is cut to 100 and one of 40 stays at 40; both
      // still fail or end the process.
      plan.Bytes = std::min(Count, armed.Bytes);
      if (armed.Then == TAfterCut::EndProcess)
        plan.EndAfter = true;
      else
        plan.Error = armed.Error;
      break;
    case TWriteFate::None:
      break;
  }
  return plan;
}

void OSFailureInjection::FinishWrite(const TWritePlan& Plan) {
  if (Plan.EndAfter) EndProcessNow();
}

std::uint64_t OSFailureInjection::CallsChecked() {
  return Table().Calls.load(std::memory_order_relaxed);
}

int OSFailureInjection::CallsSeen(const std::string& Operation) {
  FailureTable& table = Table();
  std::lock_guard guard(table.Mutex);
  const auto found = table.Armed.find(Operation);
  return found == table.Armed.end() ? 0 : found->second.CallsSeen;
}

bool OSFailureInjection::AnyArmed() {
  return Table().AnyArmed.load(std::memory_order_acquire);
}

int OSFailureInjection::Check(const char* Operation) {
  FailureTable& table = Table();
  table.Calls.fetch_add(1, std::memory_order_relaxed);
  if (!table.AnyArmed.load(std::memory_order_acquire)) return 0;
  std::lock_guard guard(table.Mutex);
  auto found = table.Armed.find(std::string_view(Operation));
  if (found == table.Armed.end()) return 0;
  ArmedFailure& armed = found->second;
  ++armed.CallsSeen;
  if (armed.CallsSeen < armed.Nth) return 0;
  // With Nth 3 and Count 2, calls 3 and 4 fail and call 5 passes, since 5 >= 3 + 2; the entry
  // stays armed and keeps counting.
  if (armed.Count != Always && armed.CallsSeen >= armed.Nth + armed.Count) return 0;
  return armed.Error;
}

bool OSFailureInjection::Fails(const char* Operation) {
  int error = Check(Operation);
  if (error == 0) return false;
  OSSetLastError(static_cast<std::uint32_t>(error));
  return true;
}

}  // namespace vorlex
