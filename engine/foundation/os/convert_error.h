// The conversion error: raised when a literal or formatted text is not a valid
// value of its type (not an engine error).
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace vorlex {

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises EConvertError with Pattern formatted by the arguments: each "%s" (or
// "%d", "%u") takes the next argument, "%%" is a percent sign.
[[noreturn]] void ConvertErrorFmt(const std::string& Pattern,
                                  std::initializer_list<std::string> Arguments);

}  // namespace vorlex
