// Writing the cursor's records as delimited text.
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/remote/remote_streams.h"
#include "engine/cursor/streams/step_progress.h"
#include "engine/cursor/textio/text_import_export.h"
#include "engine/expressions/values/convert_expression.h"
#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/foundation/enginefiles/user_paths.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/literals/buffer_conversions.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"

namespace vorlex {

namespace {

// Output is collected and written when the next value would pass this.
constexpr std::size_t ExportBufferLimit = 65527;

// Turns field values into text and collects it in Pending, so that many small values reach the
// file in few writes. The order of calls is Open, any number of Put, Flush, then Close. It keeps
// references to the cursor and the options, which must outlive it.
class TExporter {
 public:
  TExporter(TDataCursor& ACursor, const TTextFileOptions& AOptions)
      : Cursor(ACursor), Options(AOptions) {}

  [[noreturn]] void Fail(const char* Message, const std::string& FieldName = {}) const {
    RaiseEngineError(VORLEX_EXPORTERROR, {.DatabaseName = Cursor.GetProperDataDirectoryName(),
                                          .TableName = Cursor.GetProperTableName(),
                                          .FieldName = FieldName,
                                          .Message = Message});
  }

  void Open(const std::string& FileName) {
    File.FileName = FileName;
    File.CreateFile();
  }
  // Does not flush: text still in Pending is lost unless Flush ran before.
  void Close() { File.CloseFile(); }

  void Put(const std::string& Text) {
    // With 65500 bytes pending, a text of 100 would make 65600, so the pending bytes are written
    // first and the text starts a new batch.
    if (Pending.size() + Text.size() > ExportBufferLimit) Flush();
    // A text too long for any batch is written directly. The line above has already emptied
    // Pending in that case, so the output keeps its order.
    if (Text.size() > ExportBufferLimit)
      File.Write(Text.data(), static_cast<int>(Text.size()));
    else
      Pending += Text;
  }
  void Flush() {
    if (!Pending.empty()) File.Write(Pending.data(), static_cast<int>(Pending.size()));
    Pending.clear();
  }

  // The value of Field in Record as the file shows it.
  std::string ValueText(const TFieldDefinition& Field, const std::uint8_t* Record) {
    bool IsNull = true;
    // Without a buffer this call serves only to learn whether the value is null.
    Cursor.Records().InternalGetField(&Field, Record, nullptr, IsNull);
    // A null gives no characters at all, while an empty string further down gives a pair of
    // quotes, so the two stay distinct in the file.
    if (IsNull || Field.DataType == VORLEX_TYPE_BLOB) return {};
    // The conversions below replace the value by its text in the same buffer, so even a small
    // numeric field needs room for a full text value.
    std::vector<char> Buffer(std::max<std::size_t>(Field.PhysicalSize, TextValueLength) + 64, 0);
    Cursor.Records().InternalGetField(&Field, Record, Buffer.data(), IsNull);
    bool Converted = true;
    switch (Field.DataType) {
      case VORLEX_TYPE_FLOAT:
      case VORLEX_TYPE_BCD:
        Converted = ConvertNumberToFormat(Buffer.data(), Buffer.size(), Field.DataType,
                                          Options.DecimalSeparator);
        break;
      case VORLEX_TYPE_DATE:
      case VORLEX_TYPE_TIME:
      case VORLEX_TYPE_TIMESTAMP:
        Converted = ConvertDateTimeToFormat(Buffer.data(), Buffer.size(), Field.DataType,
                                            Options.DateFormat, Options.TimeFormat);
        break;
      case VORLEX_TYPE_ZSTRING:
        break;
      default:
        Converted = ConvertExpression(
            Field.DataType, Field.PhysicalSize, Field.PhysicalDecimals, VORLEX_TYPE_ZSTRING,
            static_cast<std::uint16_t>(TextValueLength + 1), 0, Buffer.data());
        break;
    }
    if (!Converted) Fail("Error exporting data value", Field.Name);
    // The search for the end is bounded by the buffer, so a text without a terminating zero is not
    // read past it.
    std::string Text(Buffer.data(), strnlen(Buffer.data(), Buffer.size()));
    // The cut comes before quoting, so added quotes do not count towards the limit and a doubled
    // quote is never split.
    if (Text.size() > TextValueLength) Text.resize(TextValueLength);
    if (Field.DataType != VORLEX_TYPE_ZSTRING) return Text;
    std::string Quoted = "\"";
    for (char C : Text) {
      // A quote inside the text is doubled: 5" pipe is written as "5"" pipe".
      if (C == '"') Quoted += '"';
      Quoted += C;
    }
    return Quoted + '"';
  }

 private:
  TDataCursor& Cursor;
  const TTextFileOptions& Options;
  TEngineFile File;
  std::string Pending;
};

}  // namespace

// Answers the number of records written, the header line not counted; a remote export answers 0.
std::int32_t TTextImportExport::ExportTable(const std::string& FileName,
                                            const TTextFileOptions& Options) {
  if (Cursor.GetIsRemote()) {
    RemoteStreamRequests(Cursor).ExportTable(Cursor, FileName, Options);
    return 0;
  }
  CheckFilePlace(VORLEX_EXPORTERROR);
  TExporter Exporter(Cursor, Options);
  if (Options.FieldNames.empty()) Exporter.Fail("No fields specified for export data");
  std::vector<TFieldDefinition*> Fields;
  // Columns follow the order of Options.FieldNames, and a name listed twice gives two columns.
  for (const std::string& Name : Options.FieldNames)
    Fields.push_back(Cursor.GetFieldDefinitionByName(Name));
  const std::string Path = Cursor.GetDirectory()->ConfineFileName(FileName);
  // A folder or a pipe in the file's place is refused before anything is
  // written, and a pipe is never opened.
  CheckFileToWrite(Path);
  const std::string LineEnd = "\r\n";
  const std::string Delimiter(1, Options.Delimiter);
  TStepProgress Progress(Cursor, Options.WantsProgress);
  std::int32_t Written = 0;
  // This creates the file, so the field lookup and the path checks come before it: a refusal there
  // leaves nothing behind.
  Exporter.Open(Path);
  try {
    if (Options.Headers) {
      // The last column is followed by the line end instead of a delimiter. Names are written as
      // they are, without the quotes string values get.
      for (std::size_t i = 0; i < Fields.size(); ++i)
        Exporter.Put(Fields[i]->Name + (i + 1 < Fields.size() ? Delimiter : LineEnd));
    }
    const std::int32_t Total = Cursor.GetRecordCount();
    std::vector<std::uint8_t> Record(Cursor.GetRecordSize(), 0);
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Record.data()) == 0) {
      for (std::size_t i = 0; i < Fields.size(); ++i)
        Exporter.Put(Exporter.ValueText(*Fields[i], Record.data()) +
                     (i + 1 < Fields.size() ? Delimiter : LineEnd));
      Progress.Report(++Written, Total);
    }
    // The last batch is written inside the try block, so a failure here still closes the file.
    Exporter.Flush();
  } catch (...) {
    try {
      Exporter.Close();
    } catch (...) {
      // The export's failure is the one to report.
    }
    throw;
  }
  // Standing outside the try block, a failure of this close goes straight to the caller without a
  // second attempt.
  Exporter.Close();
  Progress.Finish();
  return Written;
}

}  // namespace vorlex
