// Marks of memory the cache keeps for reuse but nobody may touch meanwhile:
// under the address sanitizer a touch of poisoned bytes is reported as a use
// after free; in any other build the marks cost nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace vorlex {

inline void PoisonMemory(const volatile void* Address, std::size_t Size) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(Address, Size);
#else
  (void)Address;
  (void)Size;
#endif
}

inline void UnpoisonMemory(const volatile void* Address, std::size_t Size) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(Address, Size);
#else
  (void)Address;
  (void)Size;
#endif
}

}  // namespace vorlex
