// The query component's text import and export and table streams: the
// dataset services run on the open result's cursor.

#include "engine/components/query/vorlex_query.h"

namespace vorlex {

// Each method here refuses an inactive query first and then hands the open result's cursor, with
// the caller's arguments unchanged, to the matching dataset service. The check must come before
// Handle(), which stands for a result only while the query is open.
void TVORLEXQuery::ImportTable(const std::string& FileName, char Delimiter, bool ReadHeaders,
                               const TStrings* Fields, const std::string& DateFormat,
                               const std::string& TimeFormat, char DecimalSeparator) {
  CheckActive();
  ImportData(Handle(), FileName, Delimiter, ReadHeaders, Fields, DateFormat, TimeFormat,
             DecimalSeparator);
}

void TVORLEXQuery::ExportTable(const std::string& FileName, char Delimiter, bool WriteHeaders,
                               const TStrings* Fields, const std::string& DateFormat,
                               const std::string& TimeFormat, char DecimalSeparator) {
  CheckActive();
  ExportData(Handle(), FileName, Delimiter, WriteHeaders, Fields, DateFormat, TimeFormat,
             DecimalSeparator);
}

// Source is passed by reference and is not closed or rewound here, so the caller keeps it and sets
// its position beforehand.
void TVORLEXQuery::LoadFromStream(TStream& Source) {
  CheckActive();
  LoadDataFromStream(Handle(), Source);
}

void TVORLEXQuery::SaveToStream(TStream& Dest) {
  CheckActive();
  SaveDataToStream(Handle(), Dest);
}

}  // namespace vorlex
