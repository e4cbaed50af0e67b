// Delimited text import and export of TVORLEXDataSet: the column list the
// engine gets from the dataset's field list, the progress event, and the
// dataset's position brought back afterwards, also after a failure.
#include "engine/components/dataset/cursor_services.h"
#include "engine/components/dataset/vorlex_dataset.h"
#include "engine/cursor/tableops/table_operations.h"
#include "platform/data/data_errors.h"
#include "platform/data/strings.h"

namespace vorlex {

namespace {

// The engine's field limit: a column list has room for this many names.
constexpr int MaxListedFields = 1024;

void CheckListSize(const TStrings* Fields, const TComponent* DataSet) {
  if (Fields != nullptr && Fields->Count() > MaxListedFields)
    DatabaseErrorFmt("A field list may name at most %d fields", {std::to_string(MaxListedFields)},
                     DataSet);
}

// Every logical field of the cursor in field order.
std::vector<std::string> AllFieldNames(TDataCursor* Cursor) {
  const TCursorAccess Access(Cursor);
  std::vector<std::string> Names;
  for (std::uint16_t N = 1; N <= Access.FieldCount(); ++N) {
    const TFieldDefinition* Definition = Access.FieldDefinition(N);
    if (Definition != nullptr) Names.push_back(Definition->Name);
  }
  return Names;
}

TTextFileOptions TextOptions(char Delimiter, bool Headers, const std::string& DateFormat,
                             const std::string& TimeFormat, char DecimalSeparator,
                             bool WantsProgress) {
  TTextFileOptions Options;
  Options.Delimiter = Delimiter;
  Options.DateFormat = DateFormat;
  Options.TimeFormat = TimeFormat;
  Options.DecimalSeparator = DecimalSeparator;
  Options.Headers = Headers;
  Options.WantsProgress = WantsProgress;
  return Options;
}

// Runs Body with Callback as the cursor's progress callback, cleared again
// in any case.
template <typename TBody>
void WithProgress(const TCursorServices& Services, std::intptr_t Owner, pPercentCallback Callback,
                  TBody&& Body) {
  Services.SetProgressCallback(Owner, Callback);
  try {
    Body();
  } catch (...) {
    Services.SetProgressCallback(0, nullptr);
    throw;
  }
  Services.SetProgressCallback(0, nullptr);
}

}  // namespace

void TVORLEXDataSet::ImportData(TDataCursor* Cursor, const std::string& FileName, char Delimiter,
                                bool ReadHeaders, const TStrings* Fields,
                                const std::string& DateFormat, const std::string& TimeFormat,
                                char DecimalSeparator) {
  if (Active()) CheckBrowseMode();
  CheckListSize(Fields, this);
  const TCursorServices Services(Cursor);
  TTextFileOptions Options = TextOptions(Delimiter, ReadHeaders, DateFormat, TimeFormat,
                                         DecimalSeparator, static_cast<bool>(OnImportProgress));
  if (!ReadHeaders) {
    if (Fields == nullptr) {
      Options.FieldNames = AllFieldNames(Cursor);
    } else {
      // A name the cursor does not have leaves its column out.
      for (int I = 0; I < Fields->Count(); ++I) {
        const TFieldDefinition* Definition = Services.FindFieldDefinition(Fields->Get(I));
        Options.FieldNames.push_back(Definition != nullptr ? Definition->Name : std::string());
      }
    }
  }
  const auto Resynchronise = [this] {
    if (!Active()) return;
    CursorPosChanged();
    UpdateCursorPos();
    Resync(TResyncMode{});
  };
  try {
    WithProgress(Services, reinterpret_cast<std::intptr_t>(this), &ImportProgress,
                 [&] { Services.ImportTable(FileName, Options); });
  } catch (...) {
    Resynchronise();
    throw;
  }
  Resynchronise();
}

void TVORLEXDataSet::ExportData(TDataCursor* Cursor, const std::string& FileName, char Delimiter,
                                bool WriteHeaders, const TStrings* Fields,
                                const std::string& DateFormat, const std::string& TimeFormat,
                                char DecimalSeparator) {
  if (Active()) CheckBrowseMode();
  CheckListSize(Fields, this);
  const TCursorServices Services(Cursor);
  TTextFileOptions Options = TextOptions(Delimiter, WriteHeaders, DateFormat, TimeFormat,
                                         DecimalSeparator, static_cast<bool>(OnExportProgress));
  if (Fields == nullptr) {
    Options.FieldNames = AllFieldNames(Cursor);
  } else {
    // Every name must be a field of the cursor (9985 otherwise).
    for (int I = 0; I < Fields->Count(); ++I)
      Options.FieldNames.push_back(Services.FieldDefinitionByName(Fields->Get(I)).Name);
  }
  const auto BringBack = [this] {
    if (!Active()) return;
    CursorPosChanged();
    UpdateCursorPos();
  };
  try {
    WithProgress(Services, reinterpret_cast<std::intptr_t>(this), &ExportProgress,
                 [&] { Services.ExportTable(FileName, Options); });
  } catch (...) {
    BringBack();
    throw;
  }
  BringBack();
}

}  // namespace vorlex
