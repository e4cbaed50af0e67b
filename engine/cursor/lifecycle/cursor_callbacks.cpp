// The four callback slots of a cursor.
#include "engine/cursor/lifecycle/cursor_callbacks.h"

namespace vorlex {

void TCursorCallbacks::SetSteppedProgressCallback(std::intptr_t UserData,
                                                  pSteppedProgressCallback Function) {
  // Function and user data are replaced together, so a call can't pair a new function with the
  // user data of the one before it.
  SteppedProgressCallback = {UserData, Function};
}

void TCursorCallbacks::SetLogCallback(std::intptr_t UserData, pLogCallback Function) {
  LogCallback = {UserData, Function};
}

void TCursorCallbacks::SetProgressCallback(std::intptr_t UserData,
                                           pCursorProgressCallback Function) {
  ProgressCallback = {UserData, Function};
}

void TCursorCallbacks::SetDataLostCallback(std::intptr_t UserData, pDataLostCallback Function) {
  DataLostCallback = {UserData, Function};
}

void TCursorCallbacks::DoSteppedProgress(const std::string& Text, std::uint16_t Percent) const {
  if (SteppedProgressCallback.Function != nullptr)
    SteppedProgressCallback.Function(SteppedProgressCallback.UserData, Text, Percent);
}

void TCursorCallbacks::DoLog(const std::string& Text) const {
  if (LogCallback.Function != nullptr) LogCallback.Function(LogCallback.UserData, Text);
}

void TCursorCallbacks::DoProgress(std::uint16_t Percent) const {
  // The function's bool answer is dropped here, so a callback can't stop the operation through it.
  if (ProgressCallback.Function != nullptr)
    ProgressCallback.Function(ProgressCallback.UserData, Percent);
}

// Both answers travel by reference and the function's own bool result is dropped. The caller must
// set Continue and StopAsking before the call, because an empty slot leaves them untouched.
void TCursorCallbacks::DoDataLost(std::uint8_t Cause, const std::string& Context, bool& Continue,
                                  bool& StopAsking) const {
  if (DataLostCallback.Function != nullptr)
    DataLostCallback.Function(DataLostCallback.UserData, Cause, Context, Continue, StopAsking);
}

// Only the user data changes; the functions stay. A slot without a function is passed over, since
// its user data is not handed out and a later Set call replaces it anyway.
void TCursorCallbacks::CheckCallbacks(std::intptr_t UserData) {
  // Callback filters take the new user data too once filters exist.
  if (SteppedProgressCallback.Function != nullptr) SteppedProgressCallback.UserData = UserData;
  if (LogCallback.Function != nullptr) LogCallback.UserData = UserData;
  if (ProgressCallback.Function != nullptr) ProgressCallback.UserData = UserData;
  if (DataLostCallback.Function != nullptr) DataLostCallback.UserData = UserData;
}

// Assigning a default-made object resets each slot to a null function and user data 0, and would
// cover a slot added later too.
void TCursorCallbacks::Clear() {
  *this = {};
}

}  // namespace vorlex
