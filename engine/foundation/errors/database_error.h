// The database error: the base of every exception that a database layer
// raises (the engine's own error and the data-access library's errors alike),
// carrying a message text that callers show as is. It lives with the engine's
// errors so that the data-access library stands on the foundation, never the
// other way round.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace vorlex {

class EDatabaseError : public std::exception {
 public:
  EDatabaseError() = default;
  explicit EDatabaseError(std::string Text) : Message(std::move(Text)) {}

  const char* what() const noexcept override { return Message.c_str(); }

  // The text that what() gives; a derived error may fill it after construction.
  std::string Message;
};

}  // namespace vorlex
