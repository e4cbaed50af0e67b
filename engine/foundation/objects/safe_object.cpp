#include "engine/foundation/objects/safe_object.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace vorlex {

namespace {

constexpr char kSignature[] = "LXPYAD_QZS";
constexpr std::size_t kSignatureLength = sizeof(kSignature) - 1;

// Live objects by id and ids by object. Ids come from a counter that only
// moves forward (skipping 0 and any id still live when it wraps), so a stale
// handle does not name a newer object.
class TObjectRegistry {
 public:
  std::uint32_t Add(const TSafeObject* Object) {
    std::lock_guard<std::mutex> Guard(Lock);
    std::uint32_t Id;
    do {
      Id = ++LastId;
    } while (Id == 0 || ById.count(Id) != 0);
    ById.emplace(Id, const_cast<TSafeObject*>(Object));
    ByObject.emplace(Object, Id);
    return Id;
  }

  void Remove(const TSafeObject* Object) {
    std::lock_guard<std::mutex> Guard(Lock);
    auto Found = ByObject.find(Object);
    if (Found == ByObject.end()) return;
    ById.erase(Found->second);
    ByObject.erase(Found);
  }

  // Whether Object is registered and passes Check. Check runs under the lock,
  // so the object cannot be destroyed while it reads it; an object that is
  // not registered is never read.
  template <typename TCheck>
  bool IsLive(const TSafeObject* Object, TCheck Check) {
    std::lock_guard<std::mutex> Guard(Lock);
    return ByObject.count(Object) != 0 && Check(Object);
  }

  TSafeObject* Find(std::uint32_t Id) {
    std::lock_guard<std::mutex> Guard(Lock);
    auto Found = ById.find(Id);
    return Found == ById.end() ? nullptr : Found->second;
  }

 private:
  std::mutex Lock;
  std::uint32_t LastId = 0;
  std::unordered_map<std::uint32_t, TSafeObject*> ById;
  std::unordered_map<const TSafeObject*, std::uint32_t> ByObject;
};

// Never destroyed: handle objects may outlive static destruction order.
TObjectRegistry& Registry() {
  static TObjectRegistry* Instance = new TObjectRegistry;
  return *Instance;
}

}  // namespace

TSafeObject::TSafeObject() {
  Signature[0] = char(kSignatureLength);
  std::memcpy(Signature + 1, kSignature, kSignatureLength);
  FHandle = Registry().Add(this);
}

TSafeObject::TSafeObject(const TSafeObject& /*Other*/) : TSafeObject() {}

TSafeObject& TSafeObject::operator=(const TSafeObject& /*Other*/) {
  return *this;
}

TSafeObject::~TSafeObject() {
  Registry().Remove(this);
  Signature[0] = 0;
}

bool TSafeObject::HasSignature() const {
  return std::size_t(std::uint8_t(Signature[0])) == kSignatureLength &&
         std::memcmp(Signature + 1, kSignature, kSignatureLength) == 0;
}

bool TSafeObject::IsObject() const {
  return IsObject(this);
}

bool TSafeObject::IsObject(const TSafeObject* Object) {
  if (Object == nullptr) return false;
  return Registry().IsLive(Object, [](const TSafeObject* Live) { return Live->HasSignature(); });
}

TSafeObject* TSafeObject::FromHandle(std::uint32_t Handle) {
  return Handle == 0 ? nullptr : Registry().Find(Handle);
}

}  // namespace vorlex
