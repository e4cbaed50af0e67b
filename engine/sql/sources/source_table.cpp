#include "engine/sql/sources/source_table.h"

#include <array>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/os/short_string.h"
#include "engine/foundation/strings/path_utils.h"

namespace vorlex {

namespace {

// Position of the last "\" or "/", or npos.
std::size_t LastSeparator(const std::string& Name) {
  return Name.find_last_of("\\/");
}

}  // namespace

std::string StripTableFileName(const std::string& Name) {
  const std::size_t Separator = LastSeparator(Name);
  const std::string Table = Separator == std::string::npos ? Name : Name.substr(Separator + 1);
  const TDataEngine& Engine = DataEngine();
  const std::array<const std::string*, 6> Extensions = {
      &Engine.TableDataExtension,      &Engine.TableIndexExtension,
      &Engine.TableBlobExtension,      &Engine.TableDataTempExtension,
      &Engine.TableIndexTempExtension, &Engine.TableBlobTempExtension};
  for (const std::string* Extension : Extensions) {
    const std::string Root = ExtractFileRoot(Table, *Extension);
    if (Root != Table) return Root;
  }
  return Table;
}

void TSourceTable::SetTableName(const std::string& Name) {
  const std::size_t Separator = LastSeparator(Name);
  FDatabaseName = Separator == std::string::npos ? std::string() : Name.substr(0, Separator);
  FTableName = ShortString(StripTableFileName(Name));
  if (FAlias.empty()) FAlias = FTableName;
}

int CompareOutputOrders(const TSourceTable* A, const TSourceTable* B) {
  return A->GetOutputOrder() < B->GetOutputOrder()   ? -1
         : A->GetOutputOrder() > B->GetOutputOrder() ? 1
                                                     : 0;
}

int CompareJoinOrders(const TSourceTable* A, const TSourceTable* B) {
  return A->GetJoinOrder() < B->GetJoinOrder() ? -1 : A->GetJoinOrder() > B->GetJoinOrder() ? 1 : 0;
}

}  // namespace vorlex
