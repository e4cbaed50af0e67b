#include "platform/data/prompts.h"

#include <mutex>
#include <utility>

#include "engine/foundation/errors/abort.h"

namespace vorlex {

namespace {

struct THooks {
  std::mutex Lock;
  TExceptionHandler Handler;
  TPasswordPrompt Password;
  TLoginPrompt Login;
};

THooks& Hooks() {
  static THooks Instance;
  return Instance;
}

template <class T>
T Swap(T& Slot, T Value) {
  std::lock_guard<std::mutex> Guard(Hooks().Lock);
  std::swap(Slot, Value);
  return Value;
}

template <class T>
T Read(const T& Slot) {
  std::lock_guard<std::mutex> Guard(Hooks().Lock);
  return Slot;
}

}  // namespace

TExceptionHandler SetExceptionHandler(TExceptionHandler Handler) {
  return Swap(Hooks().Handler, std::move(Handler));
}

TPasswordPrompt SetPasswordPrompt(TPasswordPrompt Prompt) {
  return Swap(Hooks().Password, std::move(Prompt));
}

TLoginPrompt SetLoginPrompt(TLoginPrompt Prompt) {
  return Swap(Hooks().Login, std::move(Prompt));
}

void HandleException(TObject* Sender, std::exception_ptr Error) {
  if (!Error) return;
  try {
    std::rethrow_exception(Error);
  } catch (const EAbort&) {
    return;
  } catch (...) {
  }
  if (TExceptionHandler Handler = Read(Hooks().Handler)) Handler(Sender, Error);
}

bool PromptPassword(TObject* Session) {
  TPasswordPrompt Prompt = Read(Hooks().Password);
  return Prompt ? Prompt(Session) : false;
}

bool PromptLogin(TObject* Sender, std::string& UserName, std::string& Password) {
  TLoginPrompt Prompt = Read(Hooks().Login);
  return Prompt ? Prompt(Sender, UserName, Password) : false;
}

}  // namespace vorlex
