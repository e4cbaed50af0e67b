// Lines for one of the process's standard streams, written by a thread of
// their own, so that a reader that stops reading (a paused log collector, a
// full pipe) never holds up the threads that say them, nor the program's
// end: the lines wait for the reader in a bounded queue, and those that find
// it full are dropped and counted in a line of their own ("N log lines
// dropped") where they would have been. A line that cannot be written (its
// reader went away) is lost.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/foundation/os/os_standard_streams.h"

namespace vorlex {

class THostLines {
 public:
  // At most Waiting lines wait for Stream.
  THostLines(TOSStandardStream Stream, std::size_t Waiting);
  // Gives the writer what is waiting for as long as it goes on writing (a
  // reader that stops gets a fraction of a second), then leaves it.
  ~THostLines();
  THostLines(const THostLines&) = delete;
  THostLines& operator=(const THostLines&) = delete;

  // Line (UTF-8, without its line end) is written after the lines said
  // before it; any thread may say one.
  void Say(const std::string& Line);

 private:
  // The lines waiting, shared with the writer thread, which may outlive
  // this object while its reader does not read.
  struct TWaiting;
  static void WriteLines(const std::shared_ptr<TWaiting>& Waiting);

  std::shared_ptr<TWaiting> FWaiting;
};

}  // namespace vorlex
