// The host's log of its server: every record is written to standard error
// as one line and kept in a ring of the latest records, from which
// administrators read the log count and records (numbered from 1, oldest
// first). The server's log hooks call in on any of its threads.
//
// Lines reach standard error through a writer thread of their own, so that
// a reader that stops reading (a paused log collector, a full pipe) never
// holds up serving or stopping: the lines wait for it in a bounded queue,
// and those that find the queue full are dropped and counted in a line of
// their own ("N log lines dropped") written before the next one. A line
// that cannot be written (its reader went away) is lost, its record kept.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "engine/foundation/engine/data_log_record.h"

namespace vorlex {

class TDataEngine;

class THostLog {
 public:
  // Keeps Capacity records; at most Waiting lines wait for standard error.
  explicit THostLog(std::size_t Capacity, std::size_t Waiting = DefaultWaitingLines);
  // Gives the writer what is waiting for as long as it goes on writing
  // (a reader that stops gets a fraction of a second), then leaves it.
  ~THostLog();
  THostLog(const THostLog&) = delete;
  THostLog& operator=(const THostLog&) = delete;

  static constexpr std::size_t DefaultWaitingLines = 4096;

  // Sets the engine's log, log-count and log-record hooks to this log.
  void Attach(TDataEngine& Engine);
  void Add(const TDataLogRecord& Record);
  // Writes a line of the host's own (UTF-8, without its line end) after the
  // log lines before it, as the records' lines are written.
  void Say(const std::string& Line);
  std::int32_t Count();
  // Record Number (from 1); all zero for a number the ring does not hold.
  TDataLogRecord Get(std::int32_t Number);
  // Whether a record whose message begins with Text has been logged.
  bool Saw(const std::string& Text);

  // The line a record is written as, in UTF-8: "yyyy-mm-dd hh:nn:ss
  // CATEGORY [address "user"] message", the brackets only for a record
  // that names a client, its address or its user.
  static std::string Line(const TDataLogRecord& Record);

 private:
  // The lines waiting for standard error, shared with the writer thread,
  // which may outlive this log while its reader does not read.
  struct TWaiting;
  static void WriteLines(const std::shared_ptr<TWaiting>& Waiting);

  std::size_t FCapacity;
  std::mutex FLock;
  std::deque<TDataLogRecord> FRecords;
  std::shared_ptr<TWaiting> FWaiting;
};

}  // namespace vorlex
