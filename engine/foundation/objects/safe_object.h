// Base of every engine object that is handed out as a handle (databases,
// cursors, BLOB values, statements, server sessions). Each live object has a
// 32-bit id from a process-wide registry, so a handle that comes back from a
// caller or across the wire is checked against the registry before use and
// no memory that the engine does not own is ever read.
#pragma once

#include <cstdint>

namespace vorlex {

class TSafeObject {
 public:
  TSafeObject();
  // A copy is a new object with an identity of its own.
  TSafeObject(const TSafeObject& Other);
  TSafeObject& operator=(const TSafeObject& Other);
  virtual ~TSafeObject();

  // True while this object is live: registered and carrying its signature.
  virtual bool IsObject() const;

  // The object's 32-bit id; never 0, never shared with another live object
  // and not handed out again soon after the object is gone.
  std::uint32_t Handle() const { return FHandle; }

  // Null, freed and foreign pointers answer false without being read.
  static bool IsObject(const TSafeObject* Object);
  // The live object with this id, or null.
  static TSafeObject* FromHandle(std::uint32_t Handle);

 private:
  bool HasSignature() const;

  // A length byte then up to 10 characters: "LXPYAD_QZS" while live.
  char Signature[11];
  std::uint32_t FHandle;
};

}  // namespace vorlex
