// EAbort: the silent abort. An operation that the user chose to abandon
// (for example a write whose error handler answered "abort") ends by raising
// it; callers unwind as for any failure, but nothing shows it as an error.
#pragma once

#include <exception>

namespace vorlex {

class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace vorlex
