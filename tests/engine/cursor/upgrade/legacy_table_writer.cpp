/*
 * Lays out a table's data, BLOB and index files byte by byte in the layouts of older versions and
 * writes them to disk. The data file is built first, because storing a record's memo in the BLOB
 * image yields the chain value and signature that the record must hold; the BLOB file is therefore
 * written last. The index image depends on the table's settings, not on its records. The version
 * picks widths, definition sizes and offsets, and a non-empty password has each stored unit
 * scrambled once its bytes are complete.
 */
#include "tests/engine/cursor/upgrade/legacy_table_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "engine/cursor/tableheaders/legacy_data_header.h"
#include "engine/cursor/upgrade/legacy_layouts.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/literals/comp_form.h"
#include "engine/foundation/strings/legacy_scrambler.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/byte_image.h"

namespace vorlex::testing {

namespace {

using TBytes = std::vector<std::uint8_t>;

constexpr int HeaderSize = 512;
// Two links of 4 bytes, a 2-byte length, a 4-byte signature and the 4-byte total length: 18 bytes
// before a block's content.
constexpr int BlockHeader = 18;
constexpr int TextPageSize = 4096;
constexpr int TextPageRoom = TextPageSize - 13;
// The counter is raised before use, so the first memo gets 1001.
constexpr std::int32_t FirstBlobSignature = 1000;

struct TOldColumn {
  const char* Name;
  std::uint8_t DataType, SubType, Size, Decimals;
  std::uint8_t Required;
};

// The order is part of the layout: a column's number is its index plus one, and DataFile finds a
// field by that number minus one.
const TOldColumn Columns[OldFieldCount] = {
    {"Name", VORLEX_TYPE_ZSTRING, 0, 10, 0, 0},
    {"Count", VORLEX_TYPE_INT32, 0, 0, 0, 1},
    {"Serial", VORLEX_TYPE_INT32, VORLEX_SUBTYPE_AUTOINC, 0, 0, 0},
    {"Amount", VORLEX_TYPE_BCD, 0, 0, 2, 0},
    {"Notes", VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_MEMO, 0, 0, 0},
    {"RecordID", VORLEX_TYPE_INT32, 0, 0, 0, 0},
    {"Born", VORLEX_TYPE_DATE, 0, 0, 0, 0},
    {"Price", VORLEX_TYPE_FLOAT, 0, 0, 0, 0},
};

// Width of a value without its null flag. Up to version 4 a BCD is a 64-bit integer; up to version
// 3 a BLOB field holds the chain value alone, and later versions add a 4-byte signature.
int OldWidth(std::uint8_t Version, const TOldColumn& C) {
  if (C.DataType == VORLEX_TYPE_BCD && Version <= 4) return 8;
  if (C.DataType == VORLEX_TYPE_BLOB) return Version <= 3 ? 4 : 8;
  return PhysicalFieldSize(C.DataType, C.SubType, C.Size);
}

// One stored unit of an encrypted older table, scrambled in place.
void Scramble(bool Encrypted, std::uint8_t* Bytes, int Count) {
  if (Encrypted)
    V123EncryptBuffer(reinterpret_cast<char*>(Bytes), Count, LegacyContentKey1, LegacyContentKey2);
}

// Writes a length byte and then the characters: "Name" at offset 2 puts 4 in byte 2 and the
// letters in bytes 3 to 6. The image must already reach past the text, which can have at most 255
// characters.
void PutText(TBytes& Image, std::size_t Offset, const std::string& Text) {
  Image[Offset] = static_cast<std::uint8_t>(Text.size());
  std::copy(Text.begin(), Text.end(), Image.begin() + static_cast<std::ptrdiff_t>(Offset) + 1);
}

void WriteFile(const std::string& Name, const TBytes& Bytes) {
  std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()),
            static_cast<std::streamsize>(Bytes.size()));
  if (!Out) throw std::runtime_error("cannot write " + Name);
}

// The BLOB file grows as values are stored; answers the first block's
// chain value (offset or number) and the value's signature.
class TOldBlobFile {
 public:
  // Room for the header is reserved at once; Write fills it when the number of blocks is known.
  TOldBlobFile(std::uint8_t AVersion, std::int32_t ABlockSize, bool AEncrypted)
      : Version(AVersion), BlockSize(ABlockSize), Encrypted(AEncrypted), Bytes(HeaderSize, 0) {}

  // Splits the value over consecutive new blocks. BlockSize must exceed the 18 header bytes, and
  // the value must not be empty: it would get no block, yet a chain value would still be returned.
  std::int32_t Store(const std::string& Value, std::int32_t Signature) {
    const int Room = BlockSize - BlockHeader;
    // Rounds up: with 104-byte blocks the room is 86, so 86 characters fill one block and 300 take
    // four.
    const int Count = (static_cast<int>(Value.size()) + Room - 1) / Room;
    const std::int32_t First = Blocks + 1;
    for (int i = 0; i < Count; ++i) {
      const std::int32_t Number = First + i;
      TBytes Block(static_cast<std::size_t>(BlockSize), 0);
      const int Length = std::min<int>(Room, static_cast<int>(Value.size()) - i * Room);
      // Zero ends the chain on both sides; the neighbours are simply the numbers before and after.
      PutImageInt32(Block.data(), 0, i == 0 ? 0 : Chain(Number - 1));
      PutImageInt32(Block.data(), 4, i + 1 == Count ? 0 : Chain(Number + 1));
      PutImageUInt16(Block.data(), 8, static_cast<std::uint16_t>(Length));
      // Versions up to 3 kept no signatures in their blocks.
      PutImageInt32(Block.data(), 10, Version <= 3 ? 0 : Signature);
      // Only the first block carries the length of the whole value.
      PutImageInt32(Block.data(), 14, i == 0 ? static_cast<std::int32_t>(Value.size()) : 0);
      std::copy_n(Value.begin() + i * Room, Length, Block.begin() + BlockHeader);
      // Header and content are scrambled as two units, the content over its full room even when
      // the last piece is shorter.
      Scramble(Encrypted, Block.data(), BlockHeader);
      Scramble(Encrypted, Block.data() + BlockHeader, BlockSize - BlockHeader);
      Bytes.insert(Bytes.end(), Block.begin(), Block.end());
    }
    Blocks += Count;
    return Chain(First);
  }

  // Call after the last Store, since the header records the chain value of the block that would
  // come next.
  void Write(const std::string& Name) {
    PutImageInt32(Bytes.data(), 0, 5);
    PutImageInt32(Bytes.data(), 9, 0);
    PutImageInt32(Bytes.data(), 13, Chain(Blocks + 1));
    WriteFile(Name, Bytes);
  }

 private:
  // Up to version 4 a link is a byte offset, later the block number itself. With 104-byte blocks,
  // block 3 is 512 + 2 * 104 = 720 in the old form. Numbers start at 1, which leaves 0 free as the
  // end mark.
  std::int32_t Chain(std::int32_t Number) const {
    return Version <= 4 ? HeaderSize + (Number - 1) * BlockSize : Number;
  }

  std::uint8_t Version;
  std::int32_t BlockSize;
  bool Encrypted;
  TBytes Bytes;
  std::int32_t Blocks = 0;
};

// Builds header, column definitions and records in that order, and fills Blobs on the way.
TBytes DataFile(const TOldTable& Table, TOldBlobFile& Blobs) {
  const std::uint8_t V = Table.Version;
  const int DefinitionSize = V <= 2 ? 265 : 768;
  const int Texts = V <= 2 ? 92 : 94;
  std::vector<int> Offsets;
  // A record opens with the deleted flag, a 4-byte slot number and a 4-byte ID, so the first field
  // starts at 9.
  int RecordSize = 9;
  for (const TOldColumn& C : Columns) {
    Offsets.push_back(RecordSize);
    // The extra byte is the null flag in front of each value.
    RecordSize += 1 + OldWidth(V, C);
  }
  RecordSize += 3;  // old records were not padded to a multiple of 8
  const auto Slots = static_cast<std::int32_t>(Table.Records.size());
  TBytes Bytes(
      static_cast<std::size_t>(HeaderSize + DefinitionSize * OldFieldCount + RecordSize * Slots),
      0);
  std::uint8_t* H = Bytes.data();
  std::int32_t FreeHead = 0;
  std::int32_t LastID = 0;
  for (std::int32_t Slot = 1; Slot <= Slots; ++Slot) {
    const TOldRecord& R = Table.Records[static_cast<std::size_t>(Slot - 1)];
    // Ends as the last deleted slot, or 0 when there is none; the sample records give 3.
    if (R.Deleted) FreeHead = Slot;
    // Deleted records count too, so their IDs are not given out again.
    LastID = std::max(LastID, R.ID);
  }
  PutImageInt32(H, 0, 3);
  PutImageInt32(H, 4, Table.BlobBlockSize);
  H[8] = V;
  PutImageInt32(H, 9, FreeHead);
  PutImageInt32(H, 13, Slots + 1);
  PutImageInt32(H, 17, LastID);
  PutImageUInt16(H, 21, static_cast<std::uint16_t>(RecordSize));
  PutImageUInt16(H, 23, OldFieldCount);
  PutImageUInt16(H, 25, 1);
  PutImageDouble(H, 27, 45000.0);
  PutText(Bytes, 35, "Old table");
  const bool Encrypted = !Table.Password.empty();
  if (Encrypted) {
    H[86] = 1;
    PutText(Bytes, 87, Table.Password);
    // Only the characters are scrambled. The length byte before them stays plain, as it is needed
    // to know how many to unscramble.
    V123EncryptBuffer(reinterpret_cast<char*>(H + 36), H[35], LegacyHeaderKey1, LegacyHeaderKey2);
    V123EncryptBuffer(reinterpret_cast<char*>(H + 88), H[87], LegacyHeaderKey1, LegacyHeaderKey2);
  }
  PutImageUInt16(H, 107, 2);
  PutImageUInt16(H, 109, 3);

  for (int i = 0; i < OldFieldCount; ++i) {
    const TOldColumn& C = Columns[i];
    const std::size_t At = HeaderSize + static_cast<std::size_t>(DefinitionSize) * i;
    std::uint8_t* D = Bytes.data() + At;
    PutImageUInt16(D, 0, static_cast<std::uint16_t>(i + 1));
    PutText(Bytes, At + 2, C.Name);
    PutText(Bytes, At + 33, std::string("The ") + C.Name);
    D[84] = C.DataType;
    D[85] = C.SubType;
    D[86] = C.Size;
    D[87] = C.Decimals;
    if (V >= 3) D[89] = C.Decimals;
    // From version 3 this offset and the fields after it sit two bytes further on: 88 becomes 90,
    // and the required flag moves from 90 to 92.
    PutImageUInt16(D, V <= 2 ? 88 : 90, static_cast<std::uint16_t>(Offsets[i]));
    D[V <= 2 ? 90 : 92] = C.Required;
    std::string Default;
    // Up to version 4 the default is the keyword "date", later the literal CURRENT_DATE.
    if (i + 1 == oBorn) Default = V <= 4 ? "date" : "CURRENT_DATE";
    if (i + 1 == oPrice) Default = "1.5";
    PutText(Bytes, At + Texts + 102, Default);
    // Comes last, because everything above writes plain bytes into the definition.
    Scramble(Encrypted, D, DefinitionSize);
  }

  std::int32_t Signature = FirstBlobSignature;
  for (std::int32_t Slot = 1; Slot <= Slots; ++Slot) {
    const TOldRecord& R = Table.Records[static_cast<std::size_t>(Slot - 1)];
    const std::size_t At = HeaderSize + static_cast<std::size_t>(DefinitionSize) * OldFieldCount +
                           static_cast<std::size_t>(RecordSize) * (Slot - 1);
    std::uint8_t* Rec = Bytes.data() + At;
    Rec[0] = R.Deleted ? 1 : 0;
    PutImageInt32(Rec, 1, R.Deleted ? 0 : Slot);
    PutImageInt32(Rec, 5, R.ID);
    // Points at the field's null flag; the value starts one byte later.
    const auto Field = [&](OldField F) { return Rec + Offsets[F - 1]; };
    // An empty name stays null. The copy is not bounded, so names must fit the column's ten
    // characters.
    if (!R.Name.empty()) {
      Field(oName)[0] = 1;
      std::copy(R.Name.begin(), R.Name.end(), Field(oName) + 1);
    }
    Field(oCount)[0] = 1;
    PutImageInt32(Field(oCount), 1, R.Count);
    // Old writers left the autoincrement's null flag clear.
    PutImageInt32(Field(oSerial), 1, R.Serial);
    if (R.Amount) {
      Field(oAmount)[0] = 1;
      if (V <= 4) {
        // Stored as a scaled 64-bit integer, lowest byte first.
        const std::int64_t Comp = CurrToComp(*R.Amount, 2);
        for (int b = 0; b < 8; ++b)
          Field(oAmount)[1 + b] = static_cast<std::uint8_t>(Comp >> (8 * b));
      } else {
        TBCD Value;
        CurrToTBCD(*R.Amount, 2, Value);
        BCDToBytes(Value, Field(oAmount) + 1);
      }
    }
    // A deleted record stores no memo even if it has a text. The sample records use signatures
    // 1001 to 1003, for slots 1, 2 and 5.
    if (!R.Notes.empty() && !R.Deleted) {
      ++Signature;
      Field(oNotes)[0] = 1;
      PutImageInt32(Field(oNotes), 1, Blobs.Store(R.Notes, Signature));
      // Before version 4 the field has no room for a signature, and writing one would run into the
      // next field.
      if (V >= 4) PutImageInt32(Field(oNotes), 5, Signature);
    }
    Field(oRecordID)[0] = 1;
    PutImageInt32(Field(oRecordID), 1, R.RecordIDField);
    Field(oPrice)[0] = 1;
    PutImageDouble(Field(oPrice), 1, R.Price);
    Scramble(Encrypted, Rec, RecordSize);
  }
  // Must follow the loop, which leaves the last signature used here, or 1000 when no memo was
  // stored.
  if (V >= 4) PutImageInt32(H, 112, Signature);
  return Bytes;
}

void PutIndex(std::uint8_t V, std::uint8_t* D, const std::string& Name, std::uint16_t KeySize,
              std::uint8_t Descending, std::uint8_t CaseInsensitive, std::uint8_t Unique,
              std::int16_t FieldNo) {
  D[0] = static_cast<std::uint8_t>(Name.size());
  std::copy(Name.begin(), Name.end(), D + 1);
  // Version 3 widened the key size from one byte to two, which moves the flags after it by one.
  const int Shift = V <= 2 ? 0 : 1;
  if (V <= 2)
    D[31] = static_cast<std::uint8_t>(KeySize);
  else
    PutImageUInt16(D, 31, KeySize);
  D[32 + Shift] = Descending;
  D[33 + Shift] = CaseInsensitive;
  D[34 + Shift] = Unique;
  D[V <= 2 ? 35 : 37] = 1;
  // A field number of -1 is stored as 65535, the same 16 bits.
  PutImageUInt16(D, V <= 2 ? 36 : 54, static_cast<std::uint16_t>(FieldNo));
}

// The parameter stream laid out on pages: no item crosses a page.
std::vector<TBytes> TextPages(int StopWords) {
  std::vector<TBytes> Pages(1, TBytes(TextPageRoom, 0));
  int Position = 0;
  const auto Item = [&](const std::string& Bytes) {
    // An item that just fits stays: at position 4079 a 4-byte length ends at 4083, and its word
    // opens the next page. A single item must not exceed a page's room.
    if (Position + static_cast<int>(Bytes.size()) > TextPageRoom) {
      Pages.emplace_back(TextPageRoom, 0);
      Position = 0;
    }
    std::copy(Bytes.begin(), Bytes.end(), Pages.back().begin() + Position);
    Position += static_cast<int>(Bytes.size());
  };
  const auto Int = [](std::int32_t Value) {
    std::string Bytes(4, '\0');
    PutImageInt32(reinterpret_cast<std::uint8_t*>(Bytes.data()), 0, Value);
    return Bytes;
  };
  Item(Int(StopWords));
  for (int i = 0; i < StopWords; ++i) {
    Item(Int(static_cast<std::int32_t>(OldStopWord(i).size())));
    Item(OldStopWord(i));
  }
  std::string Space(32, '\0');
  // Character c is bit c % 8 of byte c / 8: the space, 32, is bit 0 of byte 4.
  Space[' ' / 8] = static_cast<char>(1 << (' ' % 8));
  std::string Include(32, '\0');
  // The range also spans punctuation between digits and letters, which isalnum leaves out.
  for (int C = '0'; C <= 'z'; ++C)
    if (std::isalnum(C))
      Include[static_cast<std::size_t>(C / 8)] |= static_cast<char>(1 << (C % 8));
  for (const std::string* Set : {&Space, &Include}) {
    Item(Int(32));
    Item(*Set);
  }
  return Pages;
}

TBytes IndexFile(const TOldTable& Table) {
  const std::uint8_t V = Table.Version;
  const int DefinitionSize = V <= 2 ? 76 : 120;
  TBytes Bytes(V <= 2 ? 2560 : TextPageSize, 0);
  PutImageInt32(Bytes.data(), 0, 4);
  Bytes[13] = 2;
  // Asks for the address on each call, as a kept pointer would not survive the resize below.
  const auto Def = [&](int Slot) { return Bytes.data() + 14 + DefinitionSize * Slot; };
  if (Table.AutoPrimary)
    PutIndex(V, Def(0), "", 5, 0, 0, 1, -1);
  else
    PutIndex(V, Def(0), "", 5, 0, 0, 1, oCount);
  PutIndex(V, Def(1), "ByName", 1 + 11 + 4, 0, 1, 0, oName);
  PutIndex(V, Def(2), "BySerial", 5, 1, 0, 1, oSerial);
  if (V >= 3) Bytes[3978] = Table.AutoPrimary ? 1 : 0;
  if (V == 5) {
    Bytes[3891] = 1;
    PutImageUInt16(Bytes.data(), 3908, oName);
    if (Table.StopWords > 0) {
      // The chain runs from the last page of the file back to page 1.
      const std::vector<TBytes> Pages = TextPages(Table.StopWords);
      const auto Count = static_cast<std::int32_t>(Pages.size());
      // Page 0 is the index header, so the chain needs Count pages beyond it.
      Bytes.resize(static_cast<std::size_t>(TextPageSize) * (Count + 1), 0);
      for (std::int32_t i = 0; i < Count; ++i) {
        const std::int32_t Number = Count - i;
        std::uint8_t* Page = Bytes.data() + static_cast<std::size_t>(TextPageSize) * Number;
        Page[0] = 4;
        // Offset 3 links back and offset 7 forward. With three pages the chain is 3, 2, 1, and
        // page 2 holds 3 and 1.
        PutImageInt32(Page, 3, i == 0 ? 0 : Number + 1);
        PutImageInt32(Page, 7, i + 1 == Count ? 0 : Number - 1);
        std::copy(Pages[static_cast<std::size_t>(i)].begin(),
                  Pages[static_cast<std::size_t>(i)].end(), Page + 13);
        Scramble(!Table.Password.empty(), Page, TextPageSize);
      }
      // The chain starts at the last page. This must be set before the header is scrambled below;
      // without stop words it stays 0.
      PutImageInt32(Bytes.data(), 3950, Count);
    }
  }
  Scramble(!Table.Password.empty(), Bytes.data(), V <= 2 ? 2560 : TextPageSize);
  return Bytes;
}

}  // namespace

std::string OldStopWord(int i) {
  return "stop" + std::to_string(i);
}

// Covers a memo long enough for several blocks, negative amounts, a deleted slot between live
// ones, and a record with neither amount nor memo.
std::vector<TOldRecord> SampleOldRecords() {
  std::string Long;
  for (int i = 0; i < 300; ++i) Long.push_back(static_cast<char>('a' + i % 26));
  return {
      {.ID = 1,
       .Name = "alpha",
       .Count = 10,
       .Serial = 1,
       .Amount = 125000,
       .Notes = "short note",
       .RecordIDField = 71,
       .Price = 2.5},
      {.ID = 2,
       .Name = "beta",
       .Count = 20,
       .Serial = 2,
       .Amount = -37500,
       .Notes = Long,
       .RecordIDField = 72,
       .Price = -1.25},
      {.Deleted = true, .ID = 3, .Name = "gone", .Count = 30, .Serial = 3},
      {.ID = 4, .Name = "delta", .Count = 40, .Serial = 4, .RecordIDField = 74},
      {.ID = 5,
       .Name = "epsilon",
       .Count = 50,
       .Serial = 5,
       .Amount = 12345678900,
       .Notes = std::string(86, 'x'),
       .RecordIDField = 75,
       .Price = 1e10},
  };
}

// DataFile has to run before Blobs.Write, as it stores the memos. Without WithIndexFile no index
// is written, and one already on disk is left there.
void WriteOldTable(const std::string& Root, const TOldTable& Table) {
  TOldBlobFile Blobs(Table.Version, Table.BlobBlockSize, !Table.Password.empty());
  WriteFile(Root + ".dat", DataFile(Table, Blobs));
  if (Table.WithIndexFile) WriteFile(Root + ".idx", IndexFile(Table));
  Blobs.Write(Root + ".blb");
}

}  // namespace vorlex::testing
