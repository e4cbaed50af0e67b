// TDataLogRecord: one record of the database server's log, as the server
// hands it to the host's log hook and sends it whole to administrators. The
// record is held as fields; ToBytes and FromBytes write and read its stored
// form of 416 bytes, field by field in little-endian order. The offsets and
// sizes below are the stored form: never change them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorlex {

inline constexpr std::size_t LogRecordSize = 416;
// Capacities of the short-string fields, in characters.
inline constexpr std::size_t LogMessageCapacity = 255;
inline constexpr std::size_t LogAddressCapacity = 60;
inline constexpr std::size_t LogUserNameCapacity = 30;
inline constexpr std::size_t LogRequestNameCapacity = 30;

struct TDataLogRecord {
  // Local date-time of the event.
  double DateTime = 0;
  // TLogCategory and TLogEventType of the server's log.
  std::uint8_t Category = 0;
  std::uint8_t EventType = 0;
  std::string Message;
  std::int64_t ServerVersion = 0;
  std::int64_t ClientVersion = 0;
  std::string Address;
  bool Encrypted = false;
  std::string UserName;
  std::uint16_t RequestCode = 0;
  std::string RequestName;
  std::uint32_t ThreadID = 0;
  std::uint32_t SessionID = 0;

  // The texts cut to their fields' capacities.
  void CutTexts();
  // The stored form; texts beyond their capacity are cut, unused bytes 0.
  std::array<std::uint8_t, LogRecordSize> ToBytes() const;
  static TDataLogRecord FromBytes(const std::array<std::uint8_t, LogRecordSize>& Bytes);
};

}  // namespace vorlex
