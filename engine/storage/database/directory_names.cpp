/*
 * Reduces file names to a table name for a transaction's list or to a progress status, by the
 * extensions in the engine's file settings.
 */
#include "engine/storage/database/directory_names.h"

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/data_directory.h"

namespace vorlex {

std::string TransactionTableName(const std::string& Name) {
  // Blanks go first, since a trailing one would keep the extension from being the end of the name;
  // the cut comes last, so path and extension use up none of the length.
  return StripFilePathAndExtension(TrimBlanks(Name), DataEngine().FileSettings().TableDataExtension)
      .substr(0, MaxTransactionTableNameLength);
}

bool TableFileStatus(const std::string& FileName, std::string& Status) {
  const auto Separator = FileName.find_last_of("/\\");
  const std::string Name =
      Separator == std::string::npos ? FileName : FileName.substr(Separator + 1);
  // Sought only after the path is gone, so a directory's dot does not count: "a.b/orders" has no
  // extension and gives false, with Status untouched.
  const auto Dot = Name.rfind('.');
  if (Dot == std::string::npos) return false;
  const std::string Root = Name.substr(0, Dot);
  const std::string Extension = Name.substr(Dot);
  const TDataEngine& Engine = DataEngine();
  if (OSCompareFileNames(Extension, Engine.FileSettings().TableDataExtension) == 0) {
    Status = Root + " (data)";
  } else if (OSCompareFileNames(Extension, Engine.FileSettings().TableIndexExtension) == 0) {
    Status = Root + " (indexes)";
  } else if (OSCompareFileNames(Extension, Engine.FileSettings().TableBlobExtension) == 0) {
    Status = Root + " (BLOBs)";
  } else {
    return false;
  }
  return true;
}

}  // namespace vorlex
