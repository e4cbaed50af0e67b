// The data-access library's database error: the base of every exception that
// a database layer raises, carrying a message text that callers show as is.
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
