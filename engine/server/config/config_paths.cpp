#include "engine/server/config/config_paths.h"

#include <vector>

#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/strings/path_utils.h"

namespace vorlex {

std::string ExpandConfigPath(const std::string& Path) {
  std::string Full = ConvertSlashes(Path);
  if (Full.empty() || Full.front() != '/') Full = OSGetCurrentDirectory() + "/" + Full;
  std::vector<std::string> Steps;
  std::size_t Start = 0;
  while (Start <= Full.size()) {
    std::size_t End = Full.find('/', Start);
    if (End == std::string::npos) End = Full.size();
    const std::string Step = Full.substr(Start, End - Start);
    if (Step == "..") {
      if (!Steps.empty()) Steps.pop_back();
    } else if (!Step.empty() && Step != ".") {
      Steps.push_back(Step);
    }
    Start = End + 1;
  }
  std::string Result;
  for (const std::string& Step : Steps) Result += "/" + Step;
  return Result.empty() ? "/" : Result;
}

}  // namespace vorlex
