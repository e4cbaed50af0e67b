// Re-entrant critical sections: the one kind of lock the engine uses for its
// shared lists and its error information. A thread that holds a section may
// enter it again; it must leave it as often as it entered.
#pragma once

#include <mutex>

namespace vorlex {

struct TOSCriticalSection {
  std::recursive_mutex Mutex;
};

// A new section, ready for use (initialising it again is harmless).
TOSCriticalSection* OSAllocCriticalSection();
void OSInitializeCriticalSection(TOSCriticalSection* Section);
void OSEnterCriticalSection(TOSCriticalSection* Section);
void OSLeaveCriticalSection(TOSCriticalSection* Section);
// The section must not be held by any thread any more.
void OSDeleteCriticalSection(TOSCriticalSection* Section);
// Frees a section from OSAllocCriticalSection and sets the pointer to null.
void OSDeAllocCriticalSection(TOSCriticalSection*& Section);

// Holds a section for the lifetime of a scope.
class TCriticalSectionGuard {
 public:
  explicit TCriticalSectionGuard(TOSCriticalSection& Section) : FSection(Section) {
    OSEnterCriticalSection(&FSection);
  }
  ~TCriticalSectionGuard() { OSLeaveCriticalSection(&FSection); }
  TCriticalSectionGuard(const TCriticalSectionGuard&) = delete;
  TCriticalSectionGuard& operator=(const TCriticalSectionGuard&) = delete;

 private:
  TOSCriticalSection& FSection;
};

}  // namespace vorlex
