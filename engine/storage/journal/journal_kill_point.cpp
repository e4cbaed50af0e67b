/*
 * Steps from all threads share one atomic counter, and the step whose number equals the armed one
 * raises SIGKILL.
 */
#include "engine/storage/journal/journal_kill_point.h"

#include <atomic>
#include <csignal>

namespace vorlex {

namespace {
std::atomic<int> GArmedStep{0};
std::atomic<int> GSteps{0};
}  // namespace

void ArmJournalKillPoint(int Nth) {
  // Zeroed before arming, or a concurrent step could match Nth on the old count.
  GSteps.store(0);
  GArmedStep.store(Nth);
}

int JournalKillPointSteps() {
  return GSteps.load();
}

void JournalKillPointStep() {
  const int Step = GSteps.fetch_add(1, std::memory_order_relaxed) + 1;
  const int Armed = GArmedStep.load(std::memory_order_relaxed);
  if (Armed > 0 && Step == Armed) std::raise(SIGKILL);
}

}  // namespace vorlex
