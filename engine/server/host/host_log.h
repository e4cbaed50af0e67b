// The host's log of its server: every record is written to standard error
// as one line and kept in a ring of the latest records, from which
// administrators read the log count and records (numbered from 1, oldest
// first). The server's log hooks call in on any of its threads. The lines
// reach standard error as THostLines write them: a reader that stops
// reading holds up neither serving nor stopping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "engine/foundation/engine/data_log_record.h"
#include "engine/server/host/host_lines.h"

namespace vorlex {

class TDataEngine;

class THostLog {
 public:
  // Keeps Capacity records; at most Waiting lines wait for standard error.
  explicit THostLog(std::size_t Capacity, std::size_t Waiting = DefaultWaitingLines);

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
  std::size_t FCapacity;
  std::mutex FLock;
  std::deque<TDataLogRecord> FRecords;
  THostLines FLines;
};

}  // namespace vorlex
