#include "engine/foundation/objects/parameter_values.h"

#include <mutex>

#include "engine/foundation/objects/safe_object.h"

namespace vorlex {

namespace {

// One registered value: a live object whose handle is the value's id.
class TParameterValue : public TSafeObject {
 public:
  explicit TParameterValue(std::string Bytes) : FBytes(std::move(Bytes)) {}
  const std::string& Bytes() const { return FBytes; }

 private:
  std::string FBytes;
};

// Values are registered, read and freed by statements, custom-function
// calls and server requests of every thread: a value is looked up and
// copied, or freed, under one lock, so a reader never meets one half-freed.
std::mutex& ValuesLock() {
  static std::mutex Lock;
  return Lock;
}

TParameterValue* ValueOf(std::uint32_t Id) {
  return dynamic_cast<TParameterValue*>(TSafeObject::FromHandle(Id));
}

}  // namespace

std::uint32_t RegisterParameterValue(const std::string& Bytes) {
  const std::lock_guard<std::mutex> Guard(ValuesLock());
  return (new TParameterValue(Bytes))->Handle();
}

void UnregisterParameterValue(std::uint32_t Id) {
  const std::lock_guard<std::mutex> Guard(ValuesLock());
  delete ValueOf(Id);
}

bool LookupParameterValue(std::uint32_t Id, std::string& Bytes) {
  const std::lock_guard<std::mutex> Guard(ValuesLock());
  const TParameterValue* Value = ValueOf(Id);
  if (Value == nullptr) return false;
  Bytes = Value->Bytes();
  return true;
}

}  // namespace vorlex
