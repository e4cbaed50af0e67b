// The one failure of the data folder that ends the program: the folder and
// what is wrong with it, in one message. A folder in which nothing can be
// recorded is refused too: a program that cannot store what it times is of
// no use, and would lose the timed work at STOP.
#pragma once

#include <stdexcept>
#include <string>

namespace vorlex {

class EHourloomDataError : public std::runtime_error {
 public:
  EHourloomDataError(const std::string& Folder, const std::string& Cause)
      : std::runtime_error("The data folder " + Folder + " cannot be used: " + Cause) {}
};

// The cause of a data folder in which nothing can be written; Reason: why
// (PathUnusableReason's clause, or the table that is read-only).
inline std::string NothingRecordedText(const std::string& Reason) {
  return "nothing can be recorded there (" + Reason + ")";
}

}  // namespace vorlex
