// The engine component's registry of session components and their
// automatic session numbers, all under the session-list lock.

#include <algorithm>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/locale/string_compare.h"
#include "platform/data/data_errors.h"
#include "platform/data/strings.h"

namespace vorlex {

// Keeps the list of session components, finds or creates sessions by name and hands out session
// numbers. FSessionListLock guards FSessions, FDefaultSession and FSessionNumbers. The same thread
// may take the lock again while holding it, as OpenSession does through FindSession, so it must
// stay re-entrant. The list holds plain pointers, so a session has to be removed before its memory
// goes away.
void TVORLEXEngine::AddSession(TRegisteredSession* Session) {
  TCriticalSectionGuard Guard(FSessionListLock);
  FSessions.push_back(Session);
}

void TVORLEXEngine::RemoveSession(TRegisteredSession* Session) {
  TCriticalSectionGuard Guard(FSessionListLock);
  const auto It = std::find(FSessions.begin(), FSessions.end(), Session);
  if (It != FSessions.end()) FSessions.erase(It);
  // Clears the default as well, so FindSession cannot return a pointer to a session that has gone.
  if (Session == FDefaultSession) FDefaultSession = nullptr;
}

void TVORLEXEngine::CloseAllSessions() {
  TCriticalSectionGuard Guard(FSessionListLock);
  for (std::size_t N = FSessions.size(); N > 0; --N) {
    // Closing a session may shrink the list. If three sessions drop to one after the first step, N
    // = 2 is skipped and N = 1 is still closed.
    if (N <= FSessions.size()) FSessions[N - 1]->SetActive(false);
  }
}

void TVORLEXEngine::FreeAllSessions() {
  TCriticalSectionGuard Guard(FSessionListLock);
  // Each destructor removes its session from the list.
  while (!FSessions.empty()) {
    TRegisteredSession* Last = FSessions.back();
    delete Last;
    // Makes sure the loop advances: if the entry were still there, the next round would delete the
    // same session twice.
    if (!FSessions.empty() && FSessions.back() == Last) FSessions.pop_back();
  }
}

int TVORLEXEngine::GetSessionCount() {
  TCriticalSectionGuard Guard(FSessionListLock);
  return static_cast<int>(FSessions.size());
}

TRegisteredSession* TVORLEXEngine::GetSession(int Index) {
  TCriticalSectionGuard Guard(FSessionListLock);
  // A negative Index turns into a huge unsigned value, so at() raises for it just as for one past
  // the end.
  return FSessions.at(static_cast<std::size_t>(Index));
}

bool TVORLEXEngine::IsRegisteredSession(std::intptr_t Address) {
  TCriticalSectionGuard Guard(FSessionListLock);
  return std::any_of(FSessions.begin(), FSessions.end(), [Address](TRegisteredSession* Session) {
    return reinterpret_cast<std::intptr_t>(Session) == Address;
  });
}

// An empty name means the default session, which may be null. Other names are compared by the
// rules for file names.
TRegisteredSession* TVORLEXEngine::FindSession(const std::string& Name) {
  TCriticalSectionGuard Guard(FSessionListLock);
  if (Name.empty()) return FDefaultSession;
  for (TRegisteredSession* Session : FSessions) {
    if (OSCompareFileNames(Session->GetSessionName(), Name) == 0) return Session;
  }
  return nullptr;
}

TRegisteredSession* TVORLEXEngine::GetSessionByName(const std::string& Name) {
  TRegisteredSession* Session = FindSession(Name);
  if (Session == nullptr) DatabaseErrorFmt(SInvalidSessionName, {Name});
  return Session;
}

void TVORLEXEngine::GetSessionNames(TStrings& List) {
  TCriticalSectionGuard Guard(FSessionListLock);
  List.BeginUpdate();
  try {
    List.Clear();
    for (TRegisteredSession* Session : FSessions) List.Add(Session->GetSessionName());
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

int TVORLEXEngine::GetSessionNumber() {
  TCriticalSectionGuard Guard(FSessionListLock);
  const auto Free = std::find(FSessionNumbers.begin(), FSessionNumbers.end(), false);
  // Worked out before push_back, which invalidates the iterator. With slots {true, false, true}
  // the number is 1; with three taken slots it is 3.
  const auto Number = static_cast<std::size_t>(Free - FSessionNumbers.begin());
  if (Free == FSessionNumbers.end()) {
    FSessionNumbers.push_back(true);
  } else {
    *Free = true;
  }
  return static_cast<int>(Number);
}

void TVORLEXEngine::PutSessionNumber(int Number) {
  TCriticalSectionGuard Guard(FSessionListLock);
  // Numbers that were never handed out are ignored.
  if (Number < 0 || static_cast<std::size_t>(Number) >= FSessionNumbers.size()) return;
  FSessionNumbers[static_cast<std::size_t>(Number)] = false;
}

TRegisteredSession* TVORLEXEngine::OpenSession(const std::string& Name) {
  TCriticalSectionGuard Guard(FSessionListLock);
  TRegisteredSession* Session = FindSession(Name);
  if (Session == nullptr && FSessionFactory != nullptr) {
    Session = FSessionFactory();
    try {
      Session->SetSessionName(Name);
    } catch (...) {
      // Nobody else has received the new session yet, so it is freed here before the error goes
      // on.
      delete Session;
      throw;
    }
  }
  if (Session == nullptr) DatabaseErrorFmt(SInvalidSessionName, {Name});
  Session->SetActive(true);
  return Session;
}

}  // namespace vorlex
