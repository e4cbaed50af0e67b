// The replies that describe a server cursor to its client (cursor and table
// information, result sets, full-text parameters), the BLOB values a client
// posts, and the checked reading of request items shared by the handlers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/tree/packed_tree.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/server/mainport/server_session.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/storage/blobfile/blob_header.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/indexfile/index_header.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Clients of this version and later read the table password.
constexpr std::int64_t TablePasswordVersion = 41600;
// Every item carries a 4-byte length before its bytes.
constexpr std::uint32_t ItemLengthSize = 4;

// Ends the request when an item's length or a count does not fit. It never returns, so the code
// after each check may take the value as good.
[[noreturn]] void RefuseItem() {
  RaiseEngineError(VORLEX_UNCOMPRESS);
}

}  // namespace

// --- Reading requests ----------------------------------------------------------------

void TServerThread::UnpackExact(void* Destination, std::uint32_t Size) {
  // The view's length is compared before a byte is copied, so an item longer than Destination
  // never overruns it and a shorter one never leaves it partly filled.
  const std::uint8_t* Bytes = nullptr;
  if (UnpackView(Bytes) != Size) RefuseItem();
  // A zero size is skipped because an empty vector may hand in a null pointer, which memcpy must
  // not be given even for no bytes.
  if (Size > 0) std::memcpy(Destination, Bytes, Size);
}

// Reads a count and holds it against the bytes still unread, before a caller sizes anything from
// it. MinimumItemSize leaves out the item's own length. With a minimum of 0 and 100 bytes left, 25
// items pass (25 * 4 = 100) and 26 are refused.
std::int32_t TServerThread::UnpackCount(std::uint32_t MinimumItemSize) {
  const auto Count = UnpackValue<std::int32_t>();
  const std::uint64_t Least = static_cast<std::uint64_t>(ItemLengthSize) + MinimumItemSize;
  // The negative test must come first: cast to 64 bits unsigned, -1 would become a huge number.
  // The product is formed in 64 bits, where a 31-bit count cannot make it overflow.
  if (Count < 0 || static_cast<std::uint64_t>(Count) * Least > Remaining()) RefuseItem();
  return Count;
}

// Count must already be checked by UnpackCount, since a negative one would turn into an enormous
// reservation here.
std::vector<std::string> TServerThread::UnpackNames(std::int32_t Count) {
  std::vector<std::string> Names;
  Names.reserve(static_cast<std::size_t>(Count));
  for (std::int32_t I = 0; I < Count; ++I) Names.push_back(UnpackText());
  return Names;
}

// Writes the form that UnpackCount and UnpackNames read: the number of names, then each as a text.
void TServerThread::PackNames(const std::vector<std::string>& Names) {
  PackValue<std::int32_t>(static_cast<std::int32_t>(Names.size()));
  for (const std::string& Name : Names) PackText(Name);
}

// Takes the next unread item as the handle, so a handler must call it at the point where the
// handle stands in the request.
TDataDirectory& TServerThread::UnpackDatabase() {
  return Resolve<TDataDirectory>(UnpackValue<std::uint32_t>(), THandleKind::Database);
}

TDataCursor& TServerThread::UnpackCursor() {
  return Resolve<TDataCursor>(UnpackValue<std::uint32_t>(), THandleKind::Cursor);
}

// For requests that need an open table. UnpackCursor alone also accepts a closed cursor, as
// opening, closing and freeing need.
TDataCursor& TServerThread::UnpackOpenCursor() {
  TDataCursor& Cursor = UnpackCursor();
  if (!Cursor.GetIsOpen()) RefuseHandle();
  return Cursor;
}

// Reads a bookmark of exactly the cursor's size and the two end flags, then has the cursor check
// itself against them. It has to follow the cursor's handle directly, before the request's own
// items are read.
void TServerThread::UnpackPosition(TDataCursor& Cursor) {
  std::vector<char> Bookmark(Cursor.GetBookmarkSize());
  UnpackExact(Bookmark.data(), static_cast<std::uint32_t>(Bookmark.size()));
  const bool AtBOF = UnpackValue<std::uint8_t>() != 0;
  const bool AtEOF = UnpackValue<std::uint8_t>() != 0;
  Cursor.VerifyBookmarkPosition(Bookmark.data(), {.AtBOF = AtBOF, .AtEOF = AtEOF});
}

// The limit that holds before login is the floor: a smaller configured limit does not lower the
// reply limit.
std::uint64_t TServerThread::ReplyLimit() {
  return std::max(Services().FrameLimit, FrameLimitBeforeLogin);
}

bool TServerThread::ReplyHasRoom(std::uint64_t Bytes) {
  // Room for the error items too, should the request fail after all.
  constexpr std::uint64_t Reserve = 4096;
  // With a limit of 100000 and 90000 bytes packed, 5000 more fit (99096 with the reserve) but 6000
  // do not (100096).
  return PackedSize() + Bytes + Reserve <= ReplyLimit();
}

// Sets memory aside without promising that the bytes will fit; ReplyHasRoom decides that. The cap
// is applied before narrowing to 32 bits, so a large record count asks for no more than one reply
// may hold.
void TServerThread::ReserveReply(std::uint64_t Bytes) {
  ReplyFrame().Reserve(static_cast<std::uint32_t>(std::min(Bytes, ReplyLimit())));
}

// Needs a session on this thread, because the name is read from it.
const std::string& TServerThread::UserName() const {
  return ServerSession()->UserName();
}

// --- Cursor descriptions -----------------------------------------------------------------

void TServerThread::PackCursorInfo(TDataCursor& Cursor) {
  // DoReadRecords computes its group size from the items below: six 4-byte numbers, one 8-byte
  // time, the bookmark and two flag bytes. An item added or widened here must be counted there
  // too.
  TDataTable& Table = *Cursor.GetTable();
  PackValue<std::int32_t>(Cursor.GetRecordNumber());
  PackValue<std::int32_t>(Cursor.GetPhysicalRecordNumber());
  PackValue<std::int32_t>(Cursor.GetRecordCount());
  PackValue<std::int32_t>(Cursor.GetPhysicalRecordsUsed());
  PackValue<std::int32_t>(Table.GetDataFile()->Header.LastAutoIncID);
  PackValue<double>(Table.GetDataFile()->GetLastUpdated());
  PackValue<std::int32_t>(Cursor.GetTotalRecordCount());
  std::vector<char> Bookmark(Cursor.GetBookmarkSize());
  // Bookmark and end flags go out in the layout that UnpackPosition reads back.
  Cursor.GetBookmark(Bookmark.data());
  Pack(Bookmark.data(), static_cast<std::uint32_t>(Bookmark.size()));
  PackValue<std::uint8_t>(Cursor.GetAtBOF() ? 1 : 0);
  PackValue<std::uint8_t>(Cursor.GetAtEOF() ? 1 : 0);
}

void TServerThread::PackTableInfo(TDataCursor& Cursor) {
  TDataTable& Table = *Cursor.GetTable();
  // One of the three rights is enough for the table to count as writable here. Which write is
  // allowed is checked request by request, as in CheckInsert, CheckUpdate and CheckDelete.
  const std::uint32_t Writes = (1u << srInsert) | (1u << srUpdate) | (1u << srDelete);
  const bool MayWrite = (Cursor.GetDirectory()->Rights & Writes) != 0;
  PackValue<std::uint8_t>(!MayWrite || Table.GetReadOnly() ? 1 : 0);
  PackValue<std::uint8_t>(Table.GetFilesReadOnly() ? 1 : 0);

  // One image buffer serves the data, index and BLOB headers in turn, and is cleared before each
  // reuse so that bytes of the former header do not stay in the gaps.
  TTableFileHeaderImage Image{};
  TDataHeader DataHeader;
  Table.GetDataHeader(DataHeader);
  WriteDataHeader(DataHeader, Image.data());
  Pack(Image.data(), static_cast<std::uint32_t>(Image.size()));
  if (ClientVersion() >= TablePasswordVersion)
    PackText(Table.GetPasswordObject() != nullptr ? Table.GetPassword() : std::string());
  TFieldDefinitionImage FieldImage{};
  // Positions start at 1. A position without a definition still sends an image, all zeros, so the
  // number of images equals the header's field count.
  for (std::int16_t Pos = 1; Pos <= static_cast<std::int16_t>(DataHeader.FieldCount); ++Pos) {
    const TFieldDefinition* Field = Table.GetDataFile()->GetFieldDefinitionByPos(Pos);
    FieldImage.fill(0);
    if (Field != nullptr) WriteFieldDefinition(*Field, FieldImage.data());
    Pack(FieldImage.data(), static_cast<std::uint32_t>(FieldImage.size()));
  }

  TIndexHeader IndexHeader;
  Table.GetIndexHeader(IndexHeader);
  Image.fill(0);
  WriteIndexHeader(IndexHeader, Image.data());
  Pack(Image.data(), static_cast<std::uint32_t>(Image.size()));
  TIndexDefinitionImage IndexImage{};
  // An empty slot sends a zeroed image, which keeps each index at its place in the sequence.
  auto PackIndex = [&](int Slot) {
    IndexImage.fill(0);
    if (const TIndexDefinition* Index = Table.GetIndexFile()->GetIndexDefinition(Slot))
      WriteIndexDefinition(*Index, IndexImage.data());
    Pack(IndexImage.data(), static_cast<std::uint32_t>(IndexImage.size()));
  };
  // Slot 0 comes on top of the secondary indexes, hence the inclusive bound: with two secondary
  // indexes, slots 0, 1 and 2 are sent, then the full-text slot, four images in all.
  for (int Slot = 0; Slot <= IndexHeader.SecondaryIndexCount; ++Slot) PackIndex(Slot);
  PackIndex(FullTextIndexSlot);

  TBlobHeader BlobHeader;
  Table.GetBlobHeader(BlobHeader);
  Image.fill(0);
  WriteBlobHeader(BlobHeader, Image.data());
  Pack(Image.data(), static_cast<std::uint32_t>(Image.size()));
}

void TServerThread::PackResultSetInfo(TDataCursor& Cursor) {
  const TCursorFlags& Flags = Cursor.Flags();
  // The handle is made while the reply is packed; the client names the cursor by it in later
  // requests.
  PackValue<std::uint32_t>(HandOut(Cursor, THandleKind::Cursor));
  PackText(Cursor.GetTableName());
  PackValue<std::uint8_t>(Flags.Exclusive ? 1 : 0);
  PackValue<std::uint8_t>(Flags.IsTemporary ? 1 : 0);
  PackValue<std::uint8_t>(Flags.IsResultSet ? 1 : 0);
  PackValue<std::uint8_t>(Flags.IsSourceTable ? 1 : 0);
}

// Sends the count and one image per field. A calculated field's image is followed by two more
// items, the size and bytes of its expression, so a reader must look at each image before taking
// the next item.
void TServerThread::PackResultSetFields(TDataCursor& Cursor) {
  const std::uint16_t Count = Cursor.GetFieldCount();
  PackValue<std::uint16_t>(Count);
  TFieldDefinitionImage Image{};
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const TFieldDefinition* Field = Cursor.GetFieldDefinitionByPos(Pos);
    Image.fill(0);
    if (Field != nullptr) WriteFieldDefinition(*Field, Image.data());
    Pack(Image.data(), static_cast<std::uint32_t>(Image.size()));
    if (Field == nullptr || Field->Calculated == 0) continue;
    // The tree in the numbering the client reads: old clients know the old
    // token kinds, so a copy is renumbered, never the cursor's own tree.
    char* Packed = nullptr;
    // The packed block belongs to this method and goes back through DeAllocMem, whichever way it
    // was made.
    std::int32_t Size = PackExpressionTokens(Field->ExpressionTree, Packed);
    if (Size > 0 && UsesOldExpressionKinds(ClientVersion())) {
      TExpToken* Copy = nullptr;
      // The copy is built from the packed bytes, so that block may be freed as soon as the copy
      // exists, before Packed takes the second one.
      UnpackExpressionTokens(Packed, Size, Copy);
      DeAllocMem(Packed);
      Packed = nullptr;
      TranslateExpressionTokens(Copy);
      // The size is taken again from the second packing, since the renumbered tree is what the
      // client receives.
      Size = PackExpressionTokens(Copy, Packed);
      FreeExpressionTokens(Copy);
    }
    // Sent for a size of 0 as well, so the two items are there for each calculated field.
    PackValue<std::int32_t>(Size);
    Pack(Packed, static_cast<std::uint32_t>(Size));
    if (Packed != nullptr) DeAllocMem(Packed);
  }
}

void TServerThread::PackTextIndexParams(TDataCursor& Cursor) {
  // Comes before the getters that read the parameters from the cursor. The reply then holds the
  // stop word count, the words, the space characters and the include characters.
  Cursor.GetTextIndexParams();
  const TLocaleStringList& StopWords = Cursor.GetTextStopWords();
  PackValue<std::int32_t>(StopWords.Count());
  for (int I = 0; I < StopWords.Count(); ++I) PackText(StopWords.Strings(I));
  TCharSet Set;
  Cursor.GetTextSpaceChars(Set);
  PackText(CharSetToString(Set));
  Cursor.GetTextIncludeChars(Set);
  PackText(CharSetToString(Set));
}

// --- BLOB values posted by the client ----------------------------------------------------

void TServerThread::UnpackBlobBuffers(TDataCursor& Cursor, std::uint8_t* Record) {
  // Each buffer takes at least its handle, flag and size items.
  const std::int32_t Count = UnpackCount(4 + ItemLengthSize + 1 + ItemLengthSize + 4);
  // A buffer takes at least 21 bytes: three lengths of 4, and 4 + 1 + 4 bytes of values. With 100
  // bytes left, a count of 4 passes and 5 is refused.
  for (std::int32_t I = 0; I < Count; ++I) {
    const auto Handle = UnpackValue<std::uint32_t>();
    const bool Internal = UnpackValue<std::uint8_t>() != 0;
    const auto Size = UnpackValue<std::int32_t>();
    const std::uint8_t* Bytes = nullptr;
    // Refused before the cast below, where -1 would read as 4294967295.
    if (Size < 0) RefuseItem();
    // The bytes item is present only for a positive size. For size 0 nothing is read and the value
    // is replaced through a null pointer with length 0.
    if (Size > 0 && UnpackView(Bytes) != static_cast<std::uint32_t>(Size)) RefuseItem();
    int Index = -1;
    // Checked before the value is touched. Buffers handled earlier in the loop are already
    // replaced when a later one is refused, but the callers write the record only after the whole
    // list has passed.
    if (!Cursor.ValidBlobBufferHandle(Handle, Index)) RefuseHandle();
    Cursor.Blobs().ReplaceBlobValue(Handle, Internal, reinterpret_cast<const char*>(Bytes), Size,
                                    Record);
  }
}

}  // namespace vorlex
