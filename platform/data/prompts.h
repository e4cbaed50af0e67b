// The slots through which the library reaches the user without a user
// interface of its own: the application's exception handler, the table
// password prompt and the login prompt. The application installs them at
// start-up; with none installed (tests, servers, tools) exceptions handed
// over are dropped and both prompts answer false. Each setter returns the
// hook it replaced, so a test can put it back.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace vorlex {

class TObject;

// Shows or records an exception that an operation chose not to pass on.
using TExceptionHandler = std::function<void(TObject* Sender, std::exception_ptr Error)>;
// Asks the user for a table password on behalf of Session; true to try again.
using TPasswordPrompt = std::function<bool(TObject* Session)>;
// Asks for a user name and password (both may be changed); true when confirmed.
using TLoginPrompt =
    std::function<bool(TObject* Sender, std::string& UserName, std::string& Password)>;

TExceptionHandler SetExceptionHandler(TExceptionHandler Handler);
TPasswordPrompt SetPasswordPrompt(TPasswordPrompt Prompt);
TLoginPrompt SetLoginPrompt(TLoginPrompt Prompt);

// Hands Error to the installed handler; a silent abort (EAbort) is never
// handed over, and without a handler nothing happens.
void HandleException(TObject* Sender, std::exception_ptr Error);
bool PromptPassword(TObject* Session);
bool PromptLogin(TObject* Sender, std::string& UserName, std::string& Password);

}  // namespace vorlex
