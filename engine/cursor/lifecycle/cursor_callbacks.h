// The callbacks a cursor fires during maintenance operations: the
// stepped-progress and log kinds it shares with its database, plain progress
// in percent, and the question asked when an operation is about to lose data.
// Each is one (function, user data) slot; a slot without a function stays
// silent, and closing the cursor clears all four.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/database/data_directory.h"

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

class TCursorCallbacks {
 public:
  // A null Function disables the slot.
  void SetSteppedProgressCallback(std::intptr_t UserData, pSteppedProgressCallback Function);
  void SetLogCallback(std::intptr_t UserData, pLogCallback Function);
  void SetProgressCallback(std::intptr_t UserData, pCursorProgressCallback Function);
  void SetDataLostCallback(std::intptr_t UserData, pDataLostCallback Function);
  // Each calls its slot's function with the slot's user data when one is
  // set; otherwise nothing happens (DoDataLost's in-out answers keep the
  // caller's values).
  void DoSteppedProgress(const std::string& Text, std::uint16_t Percent) const;
  void DoLog(const std::string& Text) const;
  void DoProgress(std::uint16_t Percent) const;
  void DoDataLost(std::uint8_t Cause, const std::string& Context, bool& Continue,
                  bool& StopAsking) const;
  // Replaces the user data of every set slot (a server's new connection
  // thread after a reconnect).
  void CheckCallbacks(std::intptr_t UserData);
  // Empties all four slots.
  void Clear();

  const TCursorCallbackSlot<pSteppedProgressCallback>& SteppedProgress() const {
    return SteppedProgressCallback;
  }
  const TCursorCallbackSlot<pLogCallback>& Log() const { return LogCallback; }
  const TCursorCallbackSlot<pCursorProgressCallback>& Progress() const { return ProgressCallback; }
  const TCursorCallbackSlot<pDataLostCallback>& DataLost() const { return DataLostCallback; }

 private:
  TCursorCallbackSlot<pSteppedProgressCallback> SteppedProgressCallback;
  TCursorCallbackSlot<pLogCallback> LogCallback;
  TCursorCallbackSlot<pCursorProgressCallback> ProgressCallback;
  TCursorCallbackSlot<pDataLostCallback> DataLostCallback;
};

}  // namespace vorlex
