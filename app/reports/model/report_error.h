// The one failure of a report: a template that cannot be read or parsed, a
// name the template uses that the data sets or the variables lack, a data
// set that is not open, a prepared-report file that cannot be read, an
// export that cannot be written. The message names the file, the line or
// the name at fault.
#pragma once

#include <stdexcept>
#include <string>

namespace vorlex {

class EReportError : public std::runtime_error {
 public:
  explicit EReportError(const std::string& Message) : std::runtime_error(Message) {}
};

}  // namespace vorlex
