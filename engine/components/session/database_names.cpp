/*
 * Tells paths, plain names and the in-memory database apart, and compares names by the rule for
 * their kind. Matching normalizes first, so both separator styles are treated alike.
 */
#include "engine/components/session/database_names.h"

#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/strings/path_utils.h"

namespace vorlex {

bool HasDirectoryPart(const std::string& Name) {
  return Name.find_first_of("/\\") != std::string::npos;
}

bool IsMemoryDatabase(const std::string& Name) {
  return MemoryDirectory(Name);
}

std::string NormalizedDatabaseName(const std::string& Name) {
  return ConvertSlashes(Name);
}

bool DatabaseNameMatches(const std::string& DatabaseName, const std::string& Name) {
  const std::string Wanted = NormalizedDatabaseName(Name);
  // The kind of Name alone picks the rule: "data\sales" matches "data/sales" but not "Data/sales".
  if (!HasDirectoryPart(Wanted) || IsMemoryDatabase(Wanted)) {
    return OSCompareFileNames(DatabaseName, Wanted) == 0;
  }
  // Directories on disk are told apart by their exact spelling.
  return NormalizedDatabaseName(DatabaseName) == Wanted;
}

}  // namespace vorlex
