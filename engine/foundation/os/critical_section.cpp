#include "engine/foundation/os/critical_section.h"

namespace vorlex {

TOSCriticalSection* OSAllocCriticalSection() {
  return new TOSCriticalSection();
}

void OSInitializeCriticalSection(TOSCriticalSection*) {
  // A section is ready for use as soon as it exists.
}

void OSEnterCriticalSection(TOSCriticalSection* Section) {
  Section->Mutex.lock();
}

void OSLeaveCriticalSection(TOSCriticalSection* Section) {
  Section->Mutex.unlock();
}

void OSDeleteCriticalSection(TOSCriticalSection*) {
  // The mutex is released with the section's memory.
}

void OSDeAllocCriticalSection(TOSCriticalSection*& Section) {
  delete Section;
  Section = nullptr;
}

}  // namespace vorlex
