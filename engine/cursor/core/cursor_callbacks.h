// The callback kinds a cursor fires during maintenance operations, besides the
// stepped-progress and log kinds it shares with its database: plain progress
// in percent, and the question asked when an operation is about to lose data.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// Progress of a long operation in percent; the answer is not used.
using pCursorProgressCallback = bool (*)(std::intptr_t UserData, std::uint16_t Percent);
// Data is about to be lost for Cause, described by Context. Continue (in-out)
// answers whether the operation goes on; StopAsking (in-out) whether further
// losses of the operation are accepted without asking again.
using pDataLostCallback = bool (*)(std::intptr_t UserData, std::uint8_t Cause,
                                   const std::string& Context, bool& Continue, bool& StopAsking);

// One (function, user data) slot; a null function disables it.
template <typename TFunction>
struct TCursorCallbackSlot {
  std::intptr_t UserData = 0;
  TFunction Function = nullptr;
};

}  // namespace vorlex
