// TFilterOwner: the face of a cursor that its filters see. The evaluator
// hands a filter's column callback the cursor's handle, which the object
// registry turns back into the object; through this face the callback finds
// the cursor's filters without knowing the cursor. A filter's preparation may
// evaluate table functions, whose answers the cursor supplies to the
// evaluator.
#pragma once

#include <cstdint>

namespace vorlex {

class TCursorFilters;

class TFilterOwner {
 public:
  // The filters of this cursor.
  virtual TCursorFilters& OwnedFilters() = 0;
  // The cursor's handle in the object registry: the evaluator's user data
  // for the column callback of its filters.
  virtual std::uint32_t FilterOwnerHandle() const = 0;
  // Makes sure the evaluator has table services installed (the cursor's,
  // unless another installer's are in place).
  virtual void UseTableServices() = 0;

 protected:
  TFilterOwner() = default;
  ~TFilterOwner() = default;
  TFilterOwner(const TFilterOwner&) = default;
  TFilterOwner& operator=(const TFilterOwner&) = default;
};

}  // namespace vorlex
