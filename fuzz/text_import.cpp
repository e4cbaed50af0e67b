// Delimited text to import, as a user or a client hands it over: an input
// is an options byte (header line, delimiter, decimal character, date and
// time formats) and the text. The text goes through the import tokenizer
// token by token, then through a table's text import into a table of the
// common field types, whose records are then read. The table is put back
// empty after each input.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/cursor/textio/text_import_export.h"
#include "engine/expressions/import/import_parser.h"
#include "fuzz/support/fuzz_harness.h"
#include "fuzz/support/load_target.h"

namespace vorlex::fuzz {
namespace {

// Bounds of one input: tokens read by the tokenizer, records read back.
constexpr int MaxTokens = 100000;
constexpr int MaxRecords = 100000;

const char* const Delimiters = ",;\t|";
const char* const DateFormats[] = {"yyyy-mm-dd", "dd.mm.yyyy", "m/d/yy", "dddd mmmm yyyy"};
const char* const TimeFormats[] = {"hh:mm:ss", "hh:nn:ss.zzz ampm"};

TLoadTarget& World() {
  static TLoadTarget Shared;
  return Shared;
}

void Tokenize(const std::string& Text, char Delimiter) {
  std::string Buffer = Text + '\0';
  TImportParser Parser(nullptr);
  Parser.Delimiter = Delimiter;
  Parser.ErrorCode = 1;
  Parser.ContextName = "import data";
  Parser.SetExpression(Buffer.data());
  for (int Count = 0; Count < MaxTokens; ++Count) {
    const int Class = Parser.NextToken();
    if (Class == ImportTokenEnd) return;
    Parser.TokenAsString();
    Parser.TokenLiteralString();
    Parser.GetCurColumn();
    if (Class == ImportTokenLineFeed) Parser.IncLine();
  }
}

void Import(TLoadTarget& Shared, const TTextFileOptions& Options) {
  TDataCursor Cursor(&Shared.Database(), false);
  Cursor.SetTableName(LoadTargetName);
  Cursor.Flags().Exclusive = true;
  Cursor.OpenCursor();
  try {
    TTextImportExport(Cursor).ImportTable(TLoadTarget::Directory() + "in.txt", Options);
  } catch (...) {
    Cursor.CloseCursor(false);
    throw;
  }
  std::vector<std::uint8_t> Record(Cursor.GetRecordSize());
  Cursor.SetToBegin();
  for (int Count = 0; Cursor.GetNextRecord(Record.data()) == 0; ++Count)
    if (Count > MaxRecords) Fault("more records than the text has lines");
  Cursor.CloseCursor(false);
}

}  // namespace

std::vector<std::string> Seeds() {
  const std::string Header = "Code,Name,Hash,Notes,Price,Day,Stamp\r\n";
  return {
      std::string(1, '\1') + Header +
          "1,\"one\",5,\"a note, quoted\",1.5,2000-01-02,7\r\n"
          "2,two,6,,-3.25,1999-12-31,-9\r\n",
      std::string(1, '\0') + "3,'three',1,x,2,2001-02-03,8\n4,,,,,,\n",
      std::string(1, '\3') + "Code;Name;Price\r\n5;\"f\"\"ive\";2,5\r\n6;six;1e3\r\n",
      std::string(1, '\x11') + "Code,Day\r\n7,03.02.2001\r\n",
  };
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  if (Size == 0) return 0;
  const std::uint8_t Choice = Data[0];
  const std::string Text = fuzz::Text(Data + 1, Size - 1);
  TTextFileOptions Options;
  Options.Headers = (Choice & 1) != 0;
  Options.Delimiter = Delimiters[(Choice >> 1) & 3];
  Options.DecimalSeparator = (Choice & 8) != 0 ? ',' : '.';
  Options.DateFormat = DateFormats[(Choice >> 4) & 3];
  Options.TimeFormat = TimeFormats[(Choice >> 6) & 1];
  if (!Options.Headers)
    Options.FieldNames = {"Code", "Name", "Hash", "Notes", "Price", "Day", "Stamp"};
  EngineErrorsOnly([&] { Tokenize(Text, Options.Delimiter); });
  TLoadTarget& Shared = World();
  PutScratchFile("i/in.txt", Text);
  EngineErrorsOnly([&] { Import(Shared, Options); });
  Shared.Empty();
  return 0;
}
