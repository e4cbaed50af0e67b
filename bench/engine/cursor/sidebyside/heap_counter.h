// Heap allocations of the benchmark process, counted so that a row can
// report allocations per operation for both sides: this binary replaces
// operator new (the engine's allocations) and wraps SQLite's allocator.
#pragma once

#include <cstdint>

namespace vorlex::sidebyside {

// Allocations made so far (operator new and SQLite's allocator together).
std::uint64_t HeapAllocations();

// Routes SQLite's allocations through the counter; call before SQLite is
// first used (it must not be initialised yet).
void CountLiteAllocations();

}  // namespace vorlex::sidebyside
