// TTextImportExport: a table's records written to and read from delimited
// text files: one record per line, values separated by the delimiter,
// lines ended by CR LF, string values in double quotes (a quote inside
// doubled), dates, times and numbers in the caller's formats, optionally a
// first line of field names. Export writes the records the cursor sees
// (range and filters apply); import appends records to the cursor's table.
//
// In a session that runs inside the server the file must be a bare name in
// the database's directory (TDataDirectory::ConfineFileName); 11013
// otherwise. A table of such a session's private directory, such as a
// canned query result, has no database directory: the private directory
// goes with the session, so its import and export are refused (11309,
// 11310) rather than reading or writing a file there. A remote cursor's
// server reads or writes a file of its own database; its reply carries no
// count, so both answer 0 then. Import errors are 11309 with the line and
// column (records appended before the error stay), export errors 11310;
// file errors are the file layer's. A file of the wrong kind is refused
// before anything is read or written (CheckFileToRead, CheckFileToWrite).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlex {

class TDataCursor;

// How a text file is read or written.
struct TTextFileOptions {
  char Delimiter = ',';
  // The cursor's fields by name in column order. On import an empty name
  // skips its column; with Headers the header line gives the list instead.
  std::vector<std::string> FieldNames{};
  // Formats of dates, times and timestamps, and the decimal character of
  // floats and BCD values (see buffer_conversions.h).
  std::string DateFormat = "yyyy-mm-dd";
  std::string TimeFormat = "hh:mm:ss";
  char DecimalSeparator = '.';
  // Import: read the field names from the first line; export: write them.
  bool Headers = false;
  bool WantsProgress = false;
};

// Bytes of the window through which import reads its file: a line must fit.
inline constexpr std::size_t ImportWindowSize = 65528;
// Characters of one value's text at most.
inline constexpr std::size_t TextValueLength = 512;

class TTextImportExport {
 public:
  explicit TTextImportExport(TDataCursor& ACursor) : Cursor(ACursor) {}
  TTextImportExport(const TTextImportExport&) = delete;
  TTextImportExport& operator=(const TTextImportExport&) = delete;

  // Appends a record per line with content (not the header line); answers
  // the number appended. The cursor is refreshed at the end, also on
  // failure.
  std::int32_t ImportTable(const std::string& FileName, const TTextFileOptions& Options);
  // Creates the file (replacing one) and writes the header line when asked
  // and a line per record; answers the number of records written.
  std::int32_t ExportTable(const std::string& FileName, const TTextFileOptions& Options);

 private:
  // Raises Code when the cursor's table is one of a server session's
  // private directory.
  void CheckFilePlace(std::uint16_t Code) const;

  TDataCursor& Cursor;
};

}  // namespace vorlex
