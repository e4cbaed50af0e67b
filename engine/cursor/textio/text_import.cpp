// Reading delimited text into the cursor's table through the import
// tokenizer, one window of the file at a time.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/remote/remote_streams.h"
#include "engine/cursor/streams/step_progress.h"
#include "engine/cursor/textio/text_import_export.h"
#include "engine/expressions/import/import_parser.h"
#include "engine/expressions/values/convert_expression.h"
#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/foundation/enginefiles/user_paths.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/literals/buffer_conversions.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"

namespace vorlex {

namespace {

// Turns delimited text into appended records while holding only a bounded window of the file in
// memory. ImportTable builds one TImporter and calls Run once; Run pulls tokens from the parser,
// PutValue converts a value into the shared Record image, and EndLine appends that image and
// resets it for the next line. Column picks the entry of Columns that a value belongs to. Fill
// moves the window's bytes only between lines, so no token is split by a refill.
class TImporter {
 public:
  TImporter(TDataCursor& ACursor, const TTextFileOptions& AOptions)
      : Cursor(ACursor), Options(AOptions), Parser(&ACursor), Window(ImportWindowSize + 1, 0) {
    Parser.Delimiter = Options.Delimiter;
    Parser.ErrorCode = VORLEX_IMPORTERROR;
    Parser.ContextDatabaseName = Cursor.GetProperDataDirectoryName();
    Parser.ContextTableName = Cursor.GetProperTableName();
    Parser.ContextName = "import data";
  }

  std::int32_t Run(const std::string& Path);

 private:
  // Moves the window's bytes from Keep on to its front and fills the rest
  // from the file; the parser starts again at the front.
  void Fill(std::size_t Keep);
  std::size_t ScanPosition() const { return Parser.ScanOffset(); }
  bool RestHasLineEnd(std::size_t From) const;
  void PutValue(const TFieldDefinition& Field, const std::string& Text);
  void EndLine();

  TDataCursor& Cursor;
  const TTextFileOptions& Options;
  TImportParser Parser;
  TEngineFile File;
  std::vector<char> Window;  // the data and a NUL after it
  std::size_t Filled = 0;
  std::int64_t FileSize = 0;
  std::int64_t FileRead = 0;
  std::vector<TFieldDefinition*> Columns;  // null: the column is skipped
  std::vector<std::uint8_t> Record;
  std::size_t Column = 0;
  // Set by a delimiter as well as by a value: a data line of delimiters alone still makes a
  // record, a blank line makes none.
  bool LineHasContent = false;
  bool OnHeaderLine = false;
  std::int32_t Appended = 0;
};

void TImporter::Fill(std::size_t Keep) {
  // Clamping Keep makes a position past the data keep nothing. With 65528 bytes filled and Keep at
  // 65000, 528 bytes move to the front and at most 65000 new ones are read in behind them.
  const std::size_t Kept = Filled - std::min(Keep, Filled);
  std::memmove(Window.data(), Window.data() + (Filled - Kept), Kept);
  const std::int64_t Want = std::min<std::int64_t>(
      static_cast<std::int64_t>(ImportWindowSize - Kept), FileSize - FileRead);
  const int Read = Want > 0 ? File.Read(Window.data() + Kept, static_cast<int>(Want), true) : 0;
  FileRead += Read;
  Filled = Kept + static_cast<std::size_t>(Read);
  // Zeroing everything behind the data, including the extra byte after a full window, ends the
  // parser's text and wipes what the previous fill left there.
  std::fill(Window.begin() + static_cast<std::ptrdiff_t>(Filled), Window.end(), '\0');
  Parser.SetExpression(Window.data());
}

bool TImporter::RestHasLineEnd(std::size_t From) const {
  const std::string_view Rest(Window.data() + From, Filled - std::min(From, Filled));
  return Rest.find("\r\n") != std::string_view::npos;
}

void TImporter::PutValue(const TFieldDefinition& Field, const std::string& Token) {
  TCursorRecords& Records = Cursor.Records();
  // A BLOB column's text is not converted; the field is put with a null buffer instead.
  if (Field.DataType == VORLEX_TYPE_BLOB) {
    Records.InternalPutField(&Field, Record.data(), nullptr, false, false);
    return;
  }
  const std::string Text = Token.substr(0, TextValueLength);
  // The conversions work in place, so the buffer takes the larger of text limit and field size
  // plus 64 bytes: an 8-byte field gets 576. The zero fill also leaves a NUL behind the copied
  // text.
  std::vector<char> Buffer(std::max<std::size_t>(Field.PhysicalSize, TextValueLength) + 64, 0);
  std::memcpy(Buffer.data(), Text.data(), Text.size());
  bool Converted = true;
  switch (Field.DataType) {
    case VORLEX_TYPE_FLOAT:
    case VORLEX_TYPE_BCD:
      Converted = ConvertFormatToNumber(Buffer.data(), Buffer.size(), Field.DataType,
                                        Field.PhysicalDecimals, Options.DecimalSeparator);
      break;
    case VORLEX_TYPE_DATE:
    case VORLEX_TYPE_TIME:
    case VORLEX_TYPE_TIMESTAMP:
      Converted = ConvertFormatToDateTime(Buffer.data(), Buffer.size(), Field.DataType,
                                          Options.DateFormat, Options.TimeFormat);
      break;
    case VORLEX_TYPE_ZSTRING:
      // The text is the value; the field keeps what fits.
      break;
    default:
      Converted = ConvertExpression(VORLEX_TYPE_ZSTRING,
                                    static_cast<std::uint16_t>(Text.size() + 1), 0, Field.DataType,
                                    Field.PhysicalSize, Field.PhysicalDecimals, Buffer.data());
      break;
  }
  if (!Converted) Parser.InvalidExpressionError();
  Records.InternalPutField(&Field, Record.data(), Buffer.data(), false, false);
}

// Expects the CR LF pair to be consumed already. A header line adds no record; it only ends the
// collecting of Columns, and one without names is an error.
void TImporter::EndLine() {
  Parser.IncLine();
  if (OnHeaderLine) {
    if (!LineHasContent || Columns.empty()) Parser.InvalidError("No fields specified");
    OnHeaderLine = false;
  } else if (LineHasContent) {
    Cursor.AppendRecord(Record.data());
    ++Appended;
  }
  // Starting again from a fresh image keeps the finished line's values out of columns that the
  // next line leaves empty.
  Cursor.InitRecord(Record.data());
  Column = 0;
  LineHasContent = false;
}

std::int32_t TImporter::Run(const std::string& Path) {
  File.FileName = Path;
  File.ReadOnly = true;
  File.OpenFile();
  // Closes the file on every way out of Run once it is open. A failing close is swallowed because
  // an exception leaving a destructor would end the program.
  struct TCloser {
    TEngineFile& File;
    ~TCloser() {
      try {
        File.CloseFile();
      } catch (...) {
        // Nothing was written to it.
      }
    }
  } Closer{File};
  // Taken once: it limits what Fill reads and decides whether the file is exhausted, so bytes
  // added later are not imported.
  FileSize = File.GetSize();
  TStepProgress Progress(Cursor, Options.WantsProgress);

  OnHeaderLine = Options.Headers;
  if (!OnHeaderLine) {
    for (const std::string& Name : Options.FieldNames)
      Columns.push_back(Name.empty() ? nullptr : Cursor.GetFieldDefinitionByName(Name));
  }
  Fill(0);
  if (!OnHeaderLine && Columns.empty()) Parser.InvalidError("No fields specified");
  Record.assign(Cursor.GetRecordSize(), 0);
  Cursor.InitRecord(Record.data());

  // The cast keeps a delimiter above 127 at its byte value, where a signed char would turn into a
  // negative number.
  const int Delimiter = static_cast<unsigned char>(Options.Delimiter);
  for (;;) {
    const int Token = Parser.NextToken();
    if (Token == ImportTokenEnd) {
      // The text ends before the file does: a NUL in the data, or a line
      // longer than the window.
      if (ScanPosition() < Filled || FileRead < FileSize) Parser.InvalidExpressionError();
      // A last line without CR LF is appended here because EndLine does not run for it. A header
      // line ending this way adds nothing.
      if (LineHasContent && !OnHeaderLine) {
        Cursor.AppendRecord(Record.data());
        ++Appended;
      }
      break;
    }
    if (Token == Delimiter) {
      LineHasContent = true;
      ++Column;
    } else if (Token == ImportTokenValue || Token == ImportTokenSingleQuoted ||
               Token == ImportTokenDoubleQuoted) {
      LineHasContent = true;
      if (OnHeaderLine) {
        Columns.push_back(Cursor.GetFieldDefinitionByName(Parser.TokenAsString()));
      } else {
        // Column counts the delimiters passed on this line, so with two columns a value after the
        // second delimiter is refused.
        if (Column >= Columns.size()) Parser.InvalidError("Invalid number of fields");
        if (Columns[Column] != nullptr) PutValue(*Columns[Column], Parser.TokenAsString());
      }
    } else if (Token == ImportTokenCarriageReturn) {
      if (Parser.NextToken() != ImportTokenLineFeed) Parser.ExpectedTokenError('\n');
      EndLine();
      const std::size_t Rest = ScanPosition();
      // Refills only when no complete line is left. A CR that ends the window with its LF still
      // unread also counts as no line end, so the pair is joined before it is parsed.
      if (FileRead < FileSize && !RestHasLineEnd(Rest)) Fill(Rest);
      // Reports the bytes consumed, not those read: with 65528 read and filled and the scan at
      // 1000, 64528 are still waiting and 1000 is reported.
      Progress.Report(
          FileRead - static_cast<std::int64_t>(Filled - std::min(ScanPosition(), Filled)),
          FileSize);
    } else {
      // A line feed without its carriage return.
      Parser.InvalidExpressionError();
    }
  }
  Progress.Finish();
  return Appended;
}

}  // namespace

std::int32_t TTextImportExport::ImportTable(const std::string& FileName,
                                            const TTextFileOptions& Options) {
  if (Cursor.GetIsRemote()) {
    RemoteStreamRequests(Cursor).ImportTable(Cursor, FileName, Options);
    return 0;
  }
  CheckFilePlace(VORLEX_IMPORTERROR);
  const std::string Path = Cursor.GetDirectory()->ConfineFileName(FileName);
  // A folder or a pipe is refused by what it is, and a pipe is never opened.
  CheckFileToRead(Path);
  TImporter Importer(Cursor, Options);
  std::int32_t Appended = 0;
  try {
    Appended = Importer.Run(Path);
  } catch (...) {
    // Records appended before the failure stay in the table, so the cursor is refreshed here too.
    // The inner handler has finished by the time of the bare throw, which therefore passes on the
    // import's own exception.
    try {
      Cursor.ForceRefresh();
    } catch (...) {
      // The import's failure is the one to report.
    }
    throw;
  }
  Cursor.ForceRefresh();
  return Appended;
}

}  // namespace vorlex
