/*
 * Keeps copies of parameter bytes in one process-wide map under numeric ids, with one mutex held
 * through each operation.
 */
#include "engine/sql/statement/parameter_values.h"

#include <mutex>
#include <unordered_map>

namespace vorlex {

namespace {

// Statements of every session bind parameters on their own threads.
struct TParameterRegistry {
  std::mutex Lock;
  std::unordered_map<std::uint32_t, std::string> Values;
  std::uint32_t NextId = 1;
};

TParameterRegistry& Registry() {
  static TParameterRegistry Instance;
  return Instance;
}

}  // namespace

std::uint32_t RegisterParameterValue(const std::string& Bytes) {
  TParameterRegistry& R = Registry();
  const std::lock_guard<std::mutex> Guard(R.Lock);
  std::uint32_t Id = R.NextId;
  while (Id == 0 || R.Values.count(Id) != 0) ++Id;
  // After id 4294967295 this wraps to 0, and the next call's loop steps on to 1, or further while
  // 1 is still in use.
  R.NextId = Id + 1;
  R.Values.emplace(Id, Bytes);
  return Id;
}

void UnregisterParameterValue(std::uint32_t Id) {
  TParameterRegistry& R = Registry();
  const std::lock_guard<std::mutex> Guard(R.Lock);
  R.Values.erase(Id);
}

bool LookupParameterValue(std::uint32_t Id, std::string& Bytes) {
  TParameterRegistry& R = Registry();
  const std::lock_guard<std::mutex> Guard(R.Lock);
  const auto It = R.Values.find(Id);
  if (It == R.Values.end()) return false;
  // Copied while the lock is held, since another thread may erase the entry right after.
  Bytes = It->second;
  return true;
}

}  // namespace vorlex
