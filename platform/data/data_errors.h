// The library's errors beside EDatabaseError: the update error of applied
// changes, the silent abort, the invalid cast, and the helpers that raise a
// database error from a message pattern, naming the component it concerns.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/foundation/errors/abort.h"
#include "platform/data/database_error.h"

namespace vorlex {

class TComponent;

// A failure while applying one change of a set of changes: the message, a
// context text, the error code of the cause, the code of the failure before it
// (0 when none) and the original exception.
class EUpdateError : public EDatabaseError {
 public:
  EUpdateError(std::string Text, std::string ContextText, int Code, int PreviousCode,
               std::exception_ptr Original)
      : EDatabaseError(std::move(Text)),
        Context(std::move(ContextText)),
        ErrorCode(Code),
        PreviousError(PreviousCode),
        OriginalException(std::move(Original)) {}

  std::string Context;
  int ErrorCode = 0;
  int PreviousError = 0;
  std::exception_ptr OriginalException;
};

// A value or object used as a type it is not.
class EInvalidCast : public std::runtime_error {
 public:
  EInvalidCast() : std::runtime_error("Invalid class typecast") {}
  explicit EInvalidCast(const std::string& Message) : std::runtime_error(Message) {}
};

// A component misused: a bad or duplicate name.
class EComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A list or collection index out of range.
class EListError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// Ends the current operation silently: raises EAbort, which exception handlers
// pass over without showing anything.
[[noreturn]] void Abort();

// Pattern with each "%s" (or "%d") replaced by the next argument; "%%" is "%".
std::string FormatText(std::string_view Pattern, std::initializer_list<std::string> Arguments);

// Raises EDatabaseError with Message; with a named Component the message reads
// "<component name>: <message>".
[[noreturn]] void DatabaseError(const std::string& Message, const TComponent* Component = nullptr);
[[noreturn]] void DatabaseErrorFmt(std::string_view Pattern,
                                   std::initializer_list<std::string> Arguments,
                                   const TComponent* Component = nullptr);

}  // namespace vorlex
