// The stored form of a rollback journal: the sidecar file that holds the
// before-images of one table's files while a flush or a commit overwrites
// them. The table files' own formats know nothing of it.
//
// Persistent layout (little-endian; changing it orphans journals that older
// processes left behind):
//   header   "VXJRNL\r\n", u32 version (1), u32 header length (all of the
//            header including its checksum), u64 unit id, u16 member index,
//            u16 member count, member count names (u8 length, characters),
//            u32 checksum of everything before it
//   records  u32 payload length L, u8 type, L payload bytes, u32 checksum of
//            the type and the payload
//     file   (type 1) u8 file kind, i64 size before the change, u8 name
//            length, the file's name relative to the database directory
//     image  (type 2) u8 file kind, i64 offset, the bytes found there
//            before the change
//     cut    (type 3) u8 file kind, i64 size to cut the file to, u8 count
//            of the unit's cut records; written after every other record,
//            once the table writes they follow are in the files
// Every checksum is a CRC-32 seeded with the unit id, so a record of an
// earlier journal can never pass as one of this one.
//
// A unit is what commits at once: one table's flush, or a commit over
// several tables. Each member table has its own journal; member 0's journal
// is emptied last when the unit commits, and that is the commit point: a
// member journal whose member 0 journal is gone, empty or another unit's
// belongs to a committed unit. An empty journal file (or one whose header
// never became whole) asks for no rollback: its writer keeps it open for
// its next unit, and writes no table byte while it is so.
//
// A unit of one member that cuts files (an emptying) writes its cut
// records once its other writes are in the files: a journal that holds all
// of them (as many as each one counts) is rolled forward, its files cut and
// its images not written back; one that holds fewer was torn before any cut
// and is rolled back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlex {

// File name extension of a journal beside its table's files (persistent).
inline constexpr char JournalExtension[] = ".vjn";
inline constexpr char JournalMagic[8] = {'V', 'X', 'J', 'R', 'N', 'L', '\r', '\n'};
inline constexpr std::uint32_t JournalVersion = 1;
// Stored record types (persistent).
inline constexpr std::uint8_t JournalFileRecord = 1;
inline constexpr std::uint8_t JournalImageRecord = 2;
inline constexpr std::uint8_t JournalCutRecord = 3;
// Stored file kinds (persistent).
inline constexpr std::uint8_t JournalDataFile = 0;
inline constexpr std::uint8_t JournalIndexFile = 1;
inline constexpr std::uint8_t JournalBlobFile = 2;
inline constexpr int JournalFileKinds = 3;
// Most members of one unit: a database's table limit is far below.
inline constexpr std::size_t MaxJournalMembers = 4096;

// Who a journal belongs to.
struct TJournalUnitInfo {
  std::uint64_t UnitID = 0;
  std::uint16_t MemberIndex = 0;
  std::vector<std::string> Members;  // table names, member 0 first
};

// One record as read back.
struct TJournalRecord {
  std::uint8_t Type = 0;
  std::uint8_t Kind = 0;
  // image: where the bytes go; file: the old size; cut: the size to cut to
  std::int64_t Offset = 0;
  std::string Name;           // file records only
  std::uint8_t CutCount = 0;  // cut records only: the unit's cut records
  std::vector<char> Bytes;    // image records only
};

// A journal as read back: the header, and the records up to the first that
// is incomplete or fails its checksum (a torn tail: the writer died while
// appending it, before any table write it guards).
struct TJournalContents {
  TJournalUnitInfo Unit;
  std::vector<TJournalRecord> Records;
};

std::uint32_t JournalChecksum(std::uint64_t UnitID, const char* Bytes, std::size_t Count);

// The encoded header of a journal of Unit.
std::vector<char> EncodeJournalHeader(const TJournalUnitInfo& Unit);
// Appends one encoded record to Out.
void EncodeFileRecord(std::uint64_t UnitID, std::uint8_t Kind, std::int64_t OldSize,
                      const std::string& Name, std::vector<char>& Out);
void EncodeImageRecord(std::uint64_t UnitID, std::uint8_t Kind, std::int64_t Offset,
                       const char* Bytes, std::size_t Count, std::vector<char>& Out);
// Count: how many cut records the unit writes (this one among them).
void EncodeCutRecord(std::uint64_t UnitID, std::uint8_t Kind, std::int64_t Size, std::uint8_t Count,
                     std::vector<char>& Out);

// Decodes a whole journal image; nothing when its header is incomplete or
// damaged (such a journal was never complete, so no table file was touched).
std::optional<TJournalContents> DecodeJournal(const std::vector<char>& Image);

}  // namespace vorlex
