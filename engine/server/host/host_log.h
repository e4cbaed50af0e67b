// The host's log of its server: every record is written to standard error
// as one line and kept in a ring of the latest records, from which
// administrators read the log count and records (numbered from 1, oldest
// first). A line that cannot be written is lost, its record kept. The
// server's log hooks call in on any of its threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "engine/foundation/engine/data_log_record.h"

namespace vorlex {

class TDataEngine;

class THostLog {
 public:
  explicit THostLog(std::size_t Capacity) : FCapacity(Capacity) {}

  // Sets the engine's log, log-count and log-record hooks to this log.
  void Attach(TDataEngine& Engine);
  void Add(const TDataLogRecord& Record);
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
  std::size_t FCapacity;
  std::mutex FLock;
  std::deque<TDataLogRecord> FRecords;
};

}  // namespace vorlex
