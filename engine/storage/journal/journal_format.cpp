// Encoding and decoding of the stored journal form.
#include "engine/storage/journal/journal_format.h"

#include <zlib.h>

#include <cstring>

namespace vorlex {

namespace {

void PutU8(std::vector<char>& Out, std::uint8_t Value) {
  Out.push_back(static_cast<char>(Value));
}

// Stores the lowest byte first whatever the machine's own byte order: 300 in 4 bytes becomes 2C 01
// 00 00. Bits above the given byte count are dropped.
void PutLE(std::vector<char>& Out, std::uint64_t Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out.push_back(static_cast<char>((Value >> (8 * i)) & 0xFF));
}

// A bounded reader over an image: every Get fails once the bytes run out.
class TReader {
 public:
  // The reader only points into the caller's bytes, so these must stay in place as long as it is
  // used.
  TReader(const char* Begin, std::size_t Count) : FPos(Begin), FEnd(Begin + Count) {}
  bool Get(std::uint64_t& Value, int Bytes) {
    // A failed read leaves both the position and Value as they were.
    if (Left() < static_cast<std::size_t>(Bytes)) return false;
    Value = 0;
    // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended over
    // the higher bytes of Value.
    for (int i = 0; i < Bytes; ++i)
      Value |= static_cast<std::uint64_t>(static_cast<unsigned char>(FPos[i])) << (8 * i);
    FPos += Bytes;
    return true;
  }
  // Hands out a pointer into the image, not a copy. Count is compared with what is left before the
  // position moves, so a huge stored length fails here.
  bool GetBytes(std::size_t Count, const char*& Bytes) {
    if (Left() < Count) return false;
    Bytes = FPos;
    FPos += Count;
    return true;
  }
  std::size_t Left() const { return static_cast<std::size_t>(FEnd - FPos); }
  const char* Position() const { return FPos; }

 private:
  const char* FPos;
  const char* FEnd;
};

// Completes the record that begins at Start, where the caller has put four zero bytes for the
// length, then the type and the payload. Out may already hold earlier records, so everything is
// measured from Start. An image record of 3 bytes has a payload of 1 + 8 + 3 = 12 and takes 4 + 1
// + 12 + 4 = 21 bytes in all.
void FinishRecord(std::uint64_t UnitID, std::vector<char>& Out, std::size_t Start) {
  // The length counts the payload, after the length and the type.
  const std::size_t Payload = Out.size() - Start - 5;
  for (int i = 0; i < 4; ++i)
    Out[Start + static_cast<std::size_t>(i)] = static_cast<char>((Payload >> (8 * i)) & 0xFF);
  // The sum covers the type and the payload but not the length. It is computed before PutLE
  // appends, so the pointer into Out is still valid when it is read.
  PutLE(Out, JournalChecksum(UnitID, Out.data() + Start + 4, Payload + 1), 4);
}

// Takes the reader by value and must find a payload that fits its type exactly. An unknown type
// gives false, which ends the decoding in DecodeJournal.
bool DecodeRecord(std::uint8_t Type, TReader Payload, TJournalRecord& Record) {
  Record.Type = Type;
  std::uint64_t Kind = 0, Offset = 0;
  if (!Payload.Get(Kind, 1) || !Payload.Get(Offset, 8)) return false;
  Record.Kind = static_cast<std::uint8_t>(Kind);
  Record.Offset = static_cast<std::int64_t>(Offset);
  if (Type == JournalFileRecord) {
    std::uint64_t Length = 0;
    const char* Name = nullptr;
    // Bytes left over behind the name make the record malformed, just as too few do.
    if (!Payload.Get(Length, 1) || !Payload.GetBytes(Length, Name) || Payload.Left() != 0)
      return false;
    Record.Name.assign(Name, Length);
    return true;
  }
  // An image has no length of its own: whatever follows the kind and offset is its content,
  // possibly nothing.
  if (Type == JournalImageRecord) {
    Record.Bytes.assign(Payload.Position(), Payload.Position() + Payload.Left());
    return true;
  }
  if (Type == JournalCutRecord) {
    std::uint64_t Count = 0;
    if (!Payload.Get(Count, 1) || Payload.Left() != 0) return false;
    Record.CutCount = static_cast<std::uint8_t>(Count);
    return true;
  }
  return false;
}

}  // namespace

// The unit's ID goes into the CRC ahead of the bytes, so a record left from another unit normally
// fails the check even when it is intact.
std::uint32_t JournalChecksum(std::uint64_t UnitID, const char* Bytes, std::size_t Count) {
  unsigned char Seed[8];
  for (int i = 0; i < 8; ++i) Seed[i] = static_cast<unsigned char>((UnitID >> (8 * i)) & 0xFF);
  uLong Crc = crc32(0L, Seed, 8);
  // zlib takes at most a uInt per call.
  while (Count > 0) {
    const uInt Part = static_cast<uInt>(std::min<std::size_t>(Count, 1u << 30));
    Crc = crc32(Crc, reinterpret_cast<const Bytef*>(Bytes), Part);
    Bytes += Part;
    Count -= Part;
  }
  return static_cast<std::uint32_t>(Crc);
}

std::vector<char> EncodeJournalHeader(const TJournalUnitInfo& Unit) {
  std::vector<char> Out(JournalMagic, JournalMagic + sizeof(JournalMagic));
  PutLE(Out, JournalVersion, 4);
  const std::size_t LengthAt = Out.size();
  // Holds the place of the header length, known only once the member names are written.
  PutLE(Out, 0, 4);
  PutLE(Out, Unit.UnitID, 8);
  PutLE(Out, Unit.MemberIndex, 2);
  PutLE(Out, Unit.Members.size(), 2);
  for (const std::string& Name : Unit.Members) {
    PutU8(Out, static_cast<std::uint8_t>(Name.size()));
    Out.insert(Out.end(), Name.begin(),
               Name.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(Name.size(), 255)));
  }
  // The length counts the whole header from the magic on, with the 4 checksum bytes still to come.
  // It must be filled in before the checksum, which covers it.
  const std::size_t Length = Out.size() + 4;
  for (int i = 0; i < 4; ++i)
    Out[LengthAt + static_cast<std::size_t>(i)] = static_cast<char>((Length >> (8 * i)) & 0xFF);
  PutLE(Out, JournalChecksum(Unit.UnitID, Out.data(), Out.size()), 4);
  return Out;
}

void EncodeFileRecord(std::uint64_t UnitID, std::uint8_t Kind, std::int64_t OldSize,
                      const std::string& Name, std::vector<char>& Out) {
  const std::size_t Start = Out.size();
  PutLE(Out, 0, 4);
  PutU8(Out, JournalFileRecord);
  PutU8(Out, Kind);
  PutLE(Out, static_cast<std::uint64_t>(OldSize), 8);
  // The name's length is stored in one byte, so a longer name is cut to its first 255 bytes.
  const std::size_t Length = std::min<std::size_t>(Name.size(), 255);
  PutU8(Out, static_cast<std::uint8_t>(Length));
  Out.insert(Out.end(), Name.begin(), Name.begin() + static_cast<std::ptrdiff_t>(Length));
  FinishRecord(UnitID, Out, Start);
}

// Bytes must not point into Out, whose storage can move as it grows.
void EncodeImageRecord(std::uint64_t UnitID, std::uint8_t Kind, std::int64_t Offset,
                       const char* Bytes, std::size_t Count, std::vector<char>& Out) {
  const std::size_t Start = Out.size();
  PutLE(Out, 0, 4);
  PutU8(Out, JournalImageRecord);
  PutU8(Out, Kind);
  PutLE(Out, static_cast<std::uint64_t>(Offset), 8);
  Out.insert(Out.end(), Bytes, Bytes + Count);
  FinishRecord(UnitID, Out, Start);
}

// Size travels in the field that DecodeRecord returns as Offset, and Count comes back as CutCount.
void EncodeCutRecord(std::uint64_t UnitID, std::uint8_t Kind, std::int64_t Size, std::uint8_t Count,
                     std::vector<char>& Out) {
  const std::size_t Start = Out.size();
  PutLE(Out, 0, 4);
  PutU8(Out, JournalCutRecord);
  PutU8(Out, Kind);
  PutLE(Out, static_cast<std::uint64_t>(Size), 8);
  PutU8(Out, Count);
  FinishRecord(UnitID, Out, Start);
}

// A bad header yields nullopt, but a bad record only ends the list: the records before it are
// returned, and those behind it are not looked at.
std::optional<TJournalContents> DecodeJournal(const std::vector<char>& Image) {
  TReader Header(Image.data(), Image.size());
  const char* Magic = nullptr;
  std::uint64_t Version = 0, Length = 0, UnitID = 0, Index = 0, Count = 0;
  if (!Header.GetBytes(sizeof(JournalMagic), Magic) ||
      std::memcmp(Magic, JournalMagic, sizeof(JournalMagic)) != 0)
    return std::nullopt;
  // Length is held within the image here, so the subtraction that sizes the record reader cannot
  // wrap.
  if (!Header.Get(Version, 4) || Version != JournalVersion || !Header.Get(Length, 4) ||
      Length > Image.size() || Length < 4 || !Header.Get(UnitID, 8) || !Header.Get(Index, 2) ||
      !Header.Get(Count, 2) || Count == 0 || Count > MaxJournalMembers || Index >= Count)
    return std::nullopt;
  TJournalContents Out;
  Out.Unit.UnitID = UnitID;
  Out.Unit.MemberIndex = static_cast<std::uint16_t>(Index);
  for (std::uint64_t i = 0; i < Count; ++i) {
    std::uint64_t NameLength = 0;
    const char* Name = nullptr;
    if (!Header.Get(NameLength, 1) || !Header.GetBytes(NameLength, Name)) return std::nullopt;
    Out.Unit.Members.emplace_back(Name, NameLength);
  }
  std::uint64_t Stored = 0;
  const std::size_t Covered = static_cast<std::size_t>(Header.Position() - Image.data());
  // The names must end exactly where the stored length puts the checksum.
  if (Covered + 4 != Length || !Header.Get(Stored, 4) ||
      Stored != JournalChecksum(UnitID, Image.data(), Covered))
    return std::nullopt;

  TReader Records(Image.data() + Length, Image.size() - Length);
  for (;;) {
    std::uint64_t Payload = 0, Type = 0, Sum = 0;
    const char* Body = nullptr;
    const char* Start = Records.Position();
    // An incomplete record at the end, or no bytes at all, stops the loop here.
    if (!Records.Get(Payload, 4) || !Records.Get(Type, 1) || !Records.GetBytes(Payload, Body) ||
        !Records.Get(Sum, 4))
      break;
    // Start + 4 skips the length, matching the range FinishRecord summed: the type byte and the
    // payload.
    if (Sum != JournalChecksum(UnitID, Start + 4, Payload + 1)) break;
    TJournalRecord Record;
    if (!DecodeRecord(static_cast<std::uint8_t>(Type), TReader(Body, Payload), Record)) break;
    Out.Records.push_back(std::move(Record));
  }
  return Out;
}

}  // namespace vorlex
