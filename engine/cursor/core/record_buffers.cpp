// The record header items of a cursor's record buffers, the record objects it
// gets from its table, the table properties it reports open or closed, and
// its bookmarks. Header items are read and written field by field in
// little-endian order, the same as the data file stores them.
#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/little_endian.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The data header of a closed cursor's table, read through a short,
// uncounted-by-clients open of the table (the password the session holds
// deciphers it as at any open).
TDataHeader ReadClosedHeader(TDataCursor& Cursor, std::string* Password = nullptr) {
  // Each call opens and closes the table anew, so reading several properties of a closed cursor
  // repeats the open for each one.
  TDataTable* Table = Cursor.Directory->OpenDataTable(
      Cursor.TableName, Cursor.ErrorTableName, false, Cursor.IsTemporary, true, false, false, true);
  TDataHeader Header;
  // The table is closed on both ways out. The header is returned by value and the password is
  // copied while the table is still open, so neither depends on it afterwards.
  try {
    Table->GetDataHeader(Header);
    if (Password != nullptr) *Password = Table->GetPassword();
  } catch (...) {
    Cursor.Directory->CloseDataTable(Table, false, true, false, false);
    throw;
  }
  Cursor.Directory->CloseDataTable(Table, false, true, false, false);
  return Header;
}

}  // namespace

// --- Header items --------------------------------------------------------------------

std::uint8_t TDataCursor::GetRecordStatus(const std::uint8_t* Buffer) {
  // The namespace has to be named: inside the class the plain name finds this method again, and
  // the call would recurse without end.
  return vorlex::GetRecordStatus(Buffer);
}

void TDataCursor::PutRecordStatus(std::uint8_t Status, std::uint8_t* Buffer) {
  // The free functions take the buffer first, while the cursor's methods take it last.
  SetRecordStatus(Buffer, Status);
}

std::int32_t TDataCursor::GetRecordNo(const std::uint8_t* Buffer) {
  return GetRecordOriginalNumber(Buffer);
}

void TDataCursor::PutRecordNo(std::int32_t Number, std::uint8_t* Buffer) {
  SetRecordOriginalNumber(Buffer, Number);
}

std::int32_t TDataCursor::GetRecordID(const std::uint8_t* Buffer) {
  return vorlex::GetRecordID(Buffer);
}

void TDataCursor::PutRecordID(std::int32_t ID, std::uint8_t* Buffer) {
  SetRecordID(Buffer, ID);
}

void TDataCursor::GetRecordHash(const std::uint8_t* Buffer, TMD5Digest& Digest) {
  Digest = vorlex::GetRecordHash(Buffer);
}

void TDataCursor::PutRecordHash(const TMD5Digest& Digest, std::uint8_t* Buffer) {
  SetRecordHash(Buffer, Digest);
}

void TDataCursor::ClearRecord(std::uint8_t* Buffer) const {
  // Zeroes the header items along with the fields, so a status or number has to be put in after
  // this call, not before.
  std::memset(Buffer, 0, RecordSize);
}

// --- Record objects ----------------------------------------------------------------------

TRecord* TDataCursor::CreateRecord() {
  // The record comes from the table and goes back to it through FreeRecord. Neither method tests
  // Table, so the cursor must have one.
  return Table->CreateRecord();
}

void TDataCursor::FreeRecord(TRecord*& Record) {
  Table->FreeRecord(Record);
}

// --- Table properties ----------------------------------------------------------------------

std::int32_t TDataCursor::GetBlobBlockSize() {
  // The pattern of the properties below: an open cursor asks its live table, a closed one reads
  // the stored header for this one call.
  return IsOpen ? Table->GetBlobBlockSize() : ReadClosedHeader(*this).BlobBlockSize;
}

std::int32_t TDataCursor::GetIndexPageSize() {
  return IsOpen ? Table->GetIndexPageSize() : ReadClosedHeader(*this).IndexPageSize;
}

std::int32_t TDataCursor::GetLocaleID() {
  // An open cursor answers from its own field here, not from the table.
  return IsOpen ? LocaleID : ReadClosedHeader(*this).LocaleID;
}

std::uint16_t TDataCursor::GetUserMajorVersion() {
  return IsOpen ? Table->GetUserMajorVersion() : ReadClosedHeader(*this).UserMajorVersion;
}

std::uint16_t TDataCursor::GetUserMinorVersion() {
  return IsOpen ? Table->GetUserMinorVersion() : ReadClosedHeader(*this).UserMinorVersion;
}

std::string TDataCursor::GetVersionNum() {
  return TDataEngine::VersionToStr(IsOpen ? Table->GetVersionNum()
                                          : ReadClosedHeader(*this).VersionNum);
}

std::int32_t TDataCursor::GetLastAutoIncID() {
  return IsOpen ? Table->GetLastAutoIncID() : ReadClosedHeader(*this).LastAutoIncID;
}

std::string TDataCursor::GetDescription() {
  return IsOpen ? Table->GetDescription() : ReadClosedHeader(*this).Description;
}

double TDataCursor::GetLastUpdated() {
  // The value read from the stored header needs LastUpdatedDayShift added; the open table's value
  // is passed on as it is.
  return IsOpen ? Table->GetLastUpdated()
                : ReadClosedHeader(*this).LastUpdated + LastUpdatedDayShift;
}

bool TDataCursor::GetEncrypted() {
  return IsOpen ? Table->GetEncrypted() : ReadClosedHeader(*this).Encrypted != 0;
}

std::string TDataCursor::GetPassword() {
  if (IsOpen) return Table->GetPassword();
  // The header itself is dropped here; the read is made only for the password it fetches on the
  // way.
  std::string Password;
  ReadClosedHeader(*this, &Password);
  return Password;
}

std::uint16_t TDataCursor::GetPhysicalRecordSize() {
  // This and the next two have no way round for a closed cursor: they need Table to be set.
  return Table->GetRecordSize();
}

std::uint16_t TDataCursor::GetPhysicalFieldCount() {
  return Table->GetFieldCount();
}

std::uint16_t TDataCursor::GetBlobFieldCount() {
  return Table->GetBlobFieldCount();
}

// --- Bookmarks ----------------------------------------------------------------------------------

std::uint16_t TDataCursor::GetBookmarkSize() const {
  // The size changes with the navigation order, so buffers sized under one order do not fit
  // bookmarks taken under another.
  return GetIsPhysicalNavigation() ? 4 : KeyLength;
}

void TDataCursor::GetBookmark(char* Bookmark) {
  if (GetIsPhysicalNavigation()) {
    // Position 300 is stored as 2C 01 00 00 on every machine.
    WriteLittleEndianInt32(PhysicalPosition, Bookmark);
    return;
  }
  // Without a current key the bookmark becomes all zeros over its whole length, so the caller
  // never keeps old bytes.
  const char* Key = GetKey();
  if (Key == nullptr)
    ClearBookmark(Bookmark);
  else
    std::memcpy(Bookmark, Key, KeyLength);
}

void TDataCursor::ClearBookmark(char* Bookmark) const {
  std::memset(Bookmark, 0, GetBookmarkSize());
}

int TDataCursor::CompareBookmarks(const char* A, const char* B) {
  // Positions have to be decoded before comparing: as raw bytes, 256 (00 01 00 00) would sort
  // before 1 (01 00 00 00). Both bookmarks must come from the order the cursor has now.
  if (GetIsPhysicalNavigation())
    return CompareNumbers(ReadLittleEndianInt32(A), ReadLittleEndianInt32(B));
  return CompareKeys(A, B, KeyLength);
}

}  // namespace vorlex
