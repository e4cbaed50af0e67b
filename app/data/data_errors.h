// The one failure of the data folder that ends the program: the folder and
// what is wrong with it, in one message.
#pragma once

#include <stdexcept>
#include <string>

namespace vorlex {

class EHourloomDataError : public std::runtime_error {
 public:
  EHourloomDataError(const std::string& Folder, const std::string& Cause)
      : std::runtime_error("The data folder " + Folder + " cannot be used: " + Cause) {}
};

}  // namespace vorlex
