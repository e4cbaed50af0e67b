/*
 * Converts a log record to and from a fixed-size byte image in which each field has a fixed
 * offset. ToBytes and FromBytes share the offset table and mirror each other field by field, so a
 * change to one needs the same change in the other. Numbers are stored in the host's byte order,
 * texts as a length byte followed by their characters.
 */
#include "engine/foundation/engine/data_log_record.h"

#include <algorithm>
#include <cstring>

namespace vorlex {

namespace {

constexpr std::size_t DateTimeOffset = 0;
constexpr std::size_t CategoryOffset = 8;
constexpr std::size_t EventTypeOffset = 9;
constexpr std::size_t MessageOffset = 10;
constexpr std::size_t ServerVersionOffset = 266;
constexpr std::size_t ClientVersionOffset = 274;
// A text slot is one length byte plus its capacity: 343 - 282 = 61 bytes here, so at most 60
// characters fit before the Encrypted byte.
constexpr std::size_t AddressOffset = 282;
constexpr std::size_t EncryptedOffset = 343;
constexpr std::size_t UserNameOffset = 344;
constexpr std::size_t RequestCodeOffset = 375;
constexpr std::size_t RequestNameOffset = 377;
constexpr std::size_t ThreadIDOffset = 408;
constexpr std::size_t SessionIDOffset = 412;

// Copies bytes because fields are packed without alignment: 266 is not a multiple of 8. T comes
// from the argument, so the field's declared type decides how many bytes are written.
template <typename T>
void Put(std::uint8_t* At, T Value) {
  std::memcpy(At, &Value, sizeof Value);
}

template <typename T>
T Get(const std::uint8_t* At) {
  T Value{};
  std::memcpy(&Value, At, sizeof Value);
  return Value;
}

// Capacity must not exceed 255, as the length has to fit in one byte. Longer text is cut silently.
void PutShortString(std::uint8_t* At, const std::string& Text, std::size_t Capacity) {
  const std::size_t Length = std::min(Text.size(), Capacity);
  At[0] = static_cast<std::uint8_t>(Length);
  std::memcpy(At + 1, Text.data(), Length);
}

// The stored length is bounded by Capacity, so a damaged length byte cannot pull in the fields
// that follow.
std::string GetShortString(const std::uint8_t* At, std::size_t Capacity) {
  const std::size_t Length = std::min<std::size_t>(At[0], Capacity);
  return std::string(reinterpret_cast<const char*>(At + 1), Length);
}

void Cut(std::string& Text, std::size_t Capacity) {
  if (Text.size() > Capacity) Text.resize(Capacity);
}

}  // namespace

void TDataLogRecord::CutTexts() {
  Cut(Message, LogMessageCapacity);
  Cut(Address, LogAddressCapacity);
  Cut(UserName, LogUserNameCapacity);
  Cut(RequestName, LogRequestNameCapacity);
}

std::array<std::uint8_t, LogRecordSize> TDataLogRecord::ToBytes() const {
  // Zero-filled first, so the unused tail of a short text holds zeros.
  std::array<std::uint8_t, LogRecordSize> Bytes{};
  std::uint8_t* B = Bytes.data();
  Put(B + DateTimeOffset, DateTime);
  B[CategoryOffset] = Category;
  B[EventTypeOffset] = EventType;
  PutShortString(B + MessageOffset, Message, LogMessageCapacity);
  Put(B + ServerVersionOffset, ServerVersion);
  Put(B + ClientVersionOffset, ClientVersion);
  PutShortString(B + AddressOffset, Address, LogAddressCapacity);
  B[EncryptedOffset] = Encrypted ? 1 : 0;
  PutShortString(B + UserNameOffset, UserName, LogUserNameCapacity);
  Put(B + RequestCodeOffset, RequestCode);
  PutShortString(B + RequestNameOffset, RequestName, LogRequestNameCapacity);
  Put(B + ThreadIDOffset, ThreadID);
  Put(B + SessionIDOffset, SessionID);
  return Bytes;
}

TDataLogRecord TDataLogRecord::FromBytes(const std::array<std::uint8_t, LogRecordSize>& Bytes) {
  const std::uint8_t* B = Bytes.data();
  TDataLogRecord R;
  R.DateTime = Get<double>(B + DateTimeOffset);
  R.Category = B[CategoryOffset];
  R.EventType = B[EventTypeOffset];
  R.Message = GetShortString(B + MessageOffset, LogMessageCapacity);
  R.ServerVersion = Get<std::int64_t>(B + ServerVersionOffset);
  R.ClientVersion = Get<std::int64_t>(B + ClientVersionOffset);
  R.Address = GetShortString(B + AddressOffset, LogAddressCapacity);
  R.Encrypted = B[EncryptedOffset] != 0;
  R.UserName = GetShortString(B + UserNameOffset, LogUserNameCapacity);
  R.RequestCode = Get<std::uint16_t>(B + RequestCodeOffset);
  R.RequestName = GetShortString(B + RequestNameOffset, LogRequestNameCapacity);
  R.ThreadID = Get<std::uint32_t>(B + ThreadIDOffset);
  R.SessionID = Get<std::uint32_t>(B + SessionIDOffset);
  return R;
}

}  // namespace vorlex
