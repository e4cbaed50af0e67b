/*
 * Turns a wildcard search of a directory into a plain list of names, each cut to a fixed length
 * after any extension is dropped.
 */
#include "engine/foundation/os/files/os_file_listing.h"

#include "engine/foundation/os/files/directory_search.h"
#include "engine/foundation/os/files/failure_injection.h"

namespace vorlex {

namespace {

constexpr std::size_t MaxNameLength = 255;

}  // namespace

void OSListFiles(std::vector<std::string>& List, const std::string& Pattern, bool WithExtensions) {
  List.clear();
  if (OSFailureInjection::Fails("OSListFiles")) return;
  for (auto& entry : SearchDirectory(Pattern, false)) {
    std::string name = std::move(entry.Name);
    if (!WithExtensions) {
      // Cut at the last dot: "a.b.dat" gives "a.b", while "a.dat" and "a.idx" both give "a",
      // listed twice.
      std::size_t dot = name.rfind('.');
      if (dot != std::string::npos) name.erase(dot);
    }
    if (name.size() > MaxNameLength) name.resize(MaxNameLength);
    List.push_back(std::move(name));
  }
}

}  // namespace vorlex
