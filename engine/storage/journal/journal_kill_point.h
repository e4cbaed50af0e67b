// A test hook for crash tests: armed in a child process, it kills that
// process (SIGKILL, as kill -9 does) at the Nth step of journaled writing.
// The steps are each write of a journal, each write of a table file while a
// journal guards it, and the journal's deletion. Unarmed it costs one load.
#pragma once

namespace vorlex {

// Nth = 1 dies at the next step; 0 disarms.
void ArmJournalKillPoint(int Nth);
// Steps taken since arming (to learn how many steps a piece of work has).
int JournalKillPointSteps();
// Counts one step and dies when it is the armed one.
void JournalKillPointStep();

}  // namespace vorlex
