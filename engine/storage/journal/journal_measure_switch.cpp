/*
 * Holds one atomic flag for all threads, on until set otherwise.
 */
#include "engine/storage/journal/journal_measure_switch.h"

#include <atomic>

namespace vorlex {

namespace {
std::atomic<bool> GJournalOn{true};
}  // namespace

void SetJournalMeasureSwitch(bool JournalOn) {
  GJournalOn.store(JournalOn);
}

bool JournalMeasureSwitch() {
  // Relaxed: the flag publishes no other data.
  return GJournalOn.load(std::memory_order_relaxed);
}

}  // namespace vorlex
