// The data-lost questions of one alter. Whenever a record or a value
// cannot be carried over, the caller is asked through the cursor's
// data-lost callback with a cause and a context; it may accept the loss,
// stop asking (every later loss accepted), or stop the whole alter, which
// then leaves the table as it was.
//
// Without anyone to ask, a dropped column or a value that does not convert
// is accepted (the record keeps its other values), but a record that
// cannot be kept at all (a key violation, a failed validity check, any
// other failure) stops the alter and its error is raised: nothing is ever
// lost without a question.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "engine/cursor/indexbuild/index_management.h"

namespace vorlex {

class TDataCursor;

// Causes beside DataLossUnknown and DataLossKeyViolation. Persistent: the
// values the callback receives and the wire carries.
inline constexpr std::uint8_t DataLossValidityCheckFail = 2;
inline constexpr std::uint8_t DataLossFieldDeletion = 3;
inline constexpr std::uint8_t DataLossFieldConversion = 4;

enum class TLossAnswer : std::uint8_t {
  Accept,  // the loss is taken and the alter goes on
  Stop,    // the caller stopped the alter: the table stays as it was
  Refuse,  // nobody to ask about a record: the alter stops with its error
};

class TDataLossQuestions {
 public:
  // Asking: whether someone answers the questions.
  TDataLossQuestions(TDataCursor& ACursor, bool AAsking) : Cursor(ACursor), Asking(AAsking) {}

  TLossAnswer Ask(std::uint8_t Cause, const std::string& Context);
  // Whether an answer stopped the alter.
  bool Stopped() const { return !Continue; }

 private:
  TDataCursor& Cursor;
  bool Asking;
  bool Continue = true;
  bool StopAsking = false;
};

// The cause and context of a failed record write: 9729 a key violation
// with the index's name, 9730 to 9732 a failed validity check with the
// field's name, anything else unknown with no context.
void ClassifyLoss(const std::exception_ptr& Failure, std::uint8_t& Cause, std::string& Context);

}  // namespace vorlex
