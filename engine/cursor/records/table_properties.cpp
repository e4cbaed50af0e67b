// The table properties a cursor reports: from its open table, or, while the
// cursor is closed, from the data file header where the table lies.
#include "engine/cursor/records/cursor_records.h"
#include "engine/cursor/tableheaders/closed_data_header.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The data header of a closed cursor's table, read from its data file or,
// on a remote session, by the server (the password the session holds is
// demanded as at any open).
TDataHeader ReadClosedHeader(const TCursorIdentity& Identity, std::string* Password = nullptr) {
  // The reader needs somewhere to put the password, so a local takes it and is copied out only for
  // callers that passed a pointer; the others get the header alone.
  std::string Found;
  TDataHeader Header = ClosedTableDataHeader(Identity, Found);
  if (Password != nullptr) *Password = Found;
  return Header;
}

}  // namespace

// --- Table properties ----------------------------------------------------------------------

std::int32_t TCursorRecords::GetBlobBlockSize() {
  // GetBlockCount divides by this size less 18 for each length it is given, so on a closed cursor
  // every such count goes through ReadClosedHeader again.
  return Identity.GetIsOpen() ? Table()->GetBlobBlockSize()
                              : ReadClosedHeader(Identity).BlobBlockSize;
}

std::int32_t TCursorRecords::GetIndexPageSize() {
  return Identity.GetIsOpen() ? Table()->GetIndexPageSize()
                              : ReadClosedHeader(Identity).IndexPageSize;
}

// When open, this asks the cursor's index tree, not Table() as the other getters here do.
std::int32_t TCursorRecords::GetLocaleID() {
  return Identity.GetIsOpen() ? Tree.GetLocaleID() : ReadClosedHeader(Identity).LocaleID;
}

std::uint16_t TCursorRecords::GetUserMajorVersion() {
  return Identity.GetIsOpen() ? Table()->GetUserMajorVersion()
                              : ReadClosedHeader(Identity).UserMajorVersion;
}

std::uint16_t TCursorRecords::GetUserMinorVersion() {
  return Identity.GetIsOpen() ? Table()->GetUserMinorVersion()
                              : ReadClosedHeader(Identity).UserMinorVersion;
}

// Both sources give the number in the form VersionToStr takes, so the text is built the same way
// whether the cursor is open or closed.
std::string TCursorRecords::GetVersionNum() {
  return TDataEngine::VersionToStr(Identity.GetIsOpen() ? Table()->GetVersionNum()
                                                        : ReadClosedHeader(Identity).VersionNum);
}

// Only reading has a closed path: SetLastAutoIncID goes straight to Table().
std::int32_t TCursorRecords::GetLastAutoIncID() {
  return Identity.GetIsOpen() ? Table()->GetLastAutoIncID()
                              : ReadClosedHeader(Identity).LastAutoIncID;
}

std::string TCursorRecords::GetDescription() {
  return Identity.GetIsOpen() ? Table()->GetDescription() : ReadClosedHeader(Identity).Description;
}

// The header's value needs LastUpdatedDayShift added, while the table's own getter is returned as
// it is. GetTableProperties adds the same shift on its closed path, so the two must change
// together.
double TCursorRecords::GetLastUpdated() {
  return Identity.GetIsOpen() ? Table()->GetLastUpdated()
                              : ReadClosedHeader(Identity).LastUpdated + LastUpdatedDayShift;
}

// The header keeps a number here; anything but 0 counts as encrypted.
bool TCursorRecords::GetEncrypted() {
  return Identity.GetIsOpen() ? Table()->GetEncrypted() : ReadClosedHeader(Identity).Encrypted != 0;
}

// When closed, the header is read just for the password that comes with it, and the header itself
// is dropped.
std::string TCursorRecords::GetPassword() {
  if (Identity.GetIsOpen()) return Table()->GetPassword();
  std::string Password;
  ReadClosedHeader(Identity, &Password);
  return Password;
}

// An open cursor fills the result through the single getters. A closed one reads the header once
// and copies from it: the same eleven getters would each call ReadClosedHeader, and a table
// changed between those reads could give a mixed set.
TTableProperties TCursorRecords::GetTableProperties() {
  TTableProperties Properties;
  if (Identity.GetIsOpen()) {
    Properties.LocaleID = GetLocaleID();
    Properties.UserMajorVersion = GetUserMajorVersion();
    Properties.UserMinorVersion = GetUserMinorVersion();
    Properties.Encrypted = GetEncrypted();
    Properties.Password = GetPassword();
    Properties.Description = GetDescription();
    Properties.IndexPageSize = GetIndexPageSize();
    Properties.BlobBlockSize = GetBlobBlockSize();
    Properties.LastAutoIncID = GetLastAutoIncID();
    Properties.VersionNum = GetVersionNum();
    Properties.LastUpdated = GetLastUpdated();
    return Properties;
  }
  // The password arrives through the pointer, straight into the result, so it has no line among
  // the copies below. Those must repeat the conversions of the single getters: non-zero to true,
  // version number to text, and the day shift.
  const TDataHeader Header = ReadClosedHeader(Identity, &Properties.Password);
  Properties.LocaleID = Header.LocaleID;
  Properties.UserMajorVersion = Header.UserMajorVersion;
  Properties.UserMinorVersion = Header.UserMinorVersion;
  Properties.Encrypted = Header.Encrypted != 0;
  Properties.Description = Header.Description;
  Properties.IndexPageSize = Header.IndexPageSize;
  Properties.BlobBlockSize = Header.BlobBlockSize;
  Properties.LastAutoIncID = Header.LastAutoIncID;
  Properties.VersionNum = TDataEngine::VersionToStr(Header.VersionNum);
  Properties.LastUpdated = Header.LastUpdated + LastUpdatedDayShift;
  return Properties;
}

// This getter and the two counts after it have no header path for a closed cursor; they answer
// from Table() alone.
std::uint16_t TCursorRecords::GetPhysicalRecordSize() {
  return Table()->GetRecordSize();
}

std::uint16_t TCursorRecords::GetPhysicalFieldCount() {
  return Table()->GetFieldCount();
}

std::uint16_t TCursorRecords::GetBlobFieldCount() {
  return Table()->GetBlobFieldCount();
}

}  // namespace vorlex
