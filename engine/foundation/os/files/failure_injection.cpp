#include "engine/foundation/os/files/failure_injection.h"

#include <atomic>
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

struct FailureTable {
  std::mutex Mutex;
  std::map<std::string, ArmedFailure, std::less<>> Armed;
  std::atomic<bool> AnyArmed{false};
  std::atomic<std::uint64_t> Calls{0};
};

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
  table.Armed[Operation] = ArmedFailure{0, Nth < 1 ? 1 : Nth, Error, Count};
  table.AnyArmed.store(true, std::memory_order_release);
}

void OSFailureInjection::Disarm(const std::string& Operation) {
  FailureTable& table = Table();
  std::lock_guard guard(table.Mutex);
  table.Armed.erase(Operation);
  table.AnyArmed.store(!table.Armed.empty(), std::memory_order_release);
}

void OSFailureInjection::DisarmAll() {
  FailureTable& table = Table();
  std::lock_guard guard(table.Mutex);
  table.Armed.clear();
  table.AnyArmed.store(false, std::memory_order_release);
}

std::uint64_t OSFailureInjection::CallsChecked() {
  return Table().Calls.load(std::memory_order_relaxed);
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
