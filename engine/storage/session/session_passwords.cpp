// The session's table passwords: the active list is searched in order, so the
// first of two equal texts wins; objects taken out of use wait in the recycled
// list, because tables opened with them may still share their cipher context.
// Texts are short strings: every operation cuts the caller's text to 255
// characters, so a long text finds the object that was made from it.
#include "engine/foundation/crypto/data_password.h"
#include "engine/foundation/os/short_string.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/session/remote_session.h"

namespace vorlex {

void TDataSession::AddPassword(const std::string& Password) {
  const std::string Text = ShortString(Password);
  if (IsRemote) {
    RemoteSessionRequests(*this).AddPassword(*this, Text);
    return;
  }
  if (Text.empty() || CheckForPassword(Text)) return;
  std::unique_ptr<TDataPassword> Object(GetStackPassword(Text));
  if (!Object) {
    Object = std::make_unique<TDataPassword>(this);
    Object->Initialize(Text);
  }
  ActivePasswords.push_back(std::move(Object));
}

void TDataSession::DeletePassword(const std::string& Password) {
  const std::string Text = ShortString(Password);
  if (IsRemote) {
    RemoteSessionRequests(*this).DeletePassword(*this, Text);
    return;
  }
  for (auto It = ActivePasswords.begin(); It != ActivePasswords.end(); ++It) {
    if ((*It)->ComparePassword(Text)) {
      RecycledPasswords.push_back(std::move(*It));
      ActivePasswords.erase(It);
      return;
    }
  }
}

void TDataSession::DeleteAllPasswords() {
  if (IsRemote) {
    RemoteSessionRequests(*this).DeleteAllPasswords(*this);
    return;
  }
  RecycleActivePasswords();
}

void TDataSession::RecycleActivePasswords() {
  while (!ActivePasswords.empty()) {
    RecycledPasswords.push_back(std::move(ActivePasswords.back()));
    ActivePasswords.pop_back();
  }
}

TDataPassword* TDataSession::GetStackPassword(const std::string& Password) {
  const std::string Text = ShortString(Password);
  for (auto It = RecycledPasswords.begin(); It != RecycledPasswords.end(); ++It) {
    if ((*It)->ComparePassword(Text)) {
      TDataPassword* Object = It->release();
      RecycledPasswords.erase(It);
      return Object;
    }
  }
  return nullptr;
}

void TDataSession::FreeAllPasswords() {
  while (!RecycledPasswords.empty()) RecycledPasswords.pop_back();
}

TDataPassword* TDataSession::CheckForDigest(const TMD5Digest& Stored) const {
  for (const auto& Object : ActivePasswords) {
    if (Object->CompareDigest(Stored)) return Object.get();
  }
  return nullptr;
}

bool TDataSession::CheckForPassword(const std::string& Password) const {
  return GetDataPassword(Password) != nullptr;
}

TDataPassword* TDataSession::GetDataPassword(const std::string& Password) const {
  const std::string Text = ShortString(Password);
  for (const auto& Object : ActivePasswords) {
    if (Object->ComparePassword(Text)) return Object.get();
  }
  return nullptr;
}

}  // namespace vorlex
