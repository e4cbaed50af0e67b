#include "engine/foundation/literals/engine_version.h"

namespace vorlex {

std::string EngineVersionToStr(TCurrency Version) {
  std::string Text = CurrToText(Version, '.');
  // A whole version keeps its point so that the padding stays in the decimals.
  if (Text.find('.') == std::string::npos) Text.push_back('.');
  if (Text.size() < 4) Text.append(4 - Text.size(), '0');
  return Text;
}

std::string EngineVersionText(TCurrency Version, std::uint32_t BuildNumber) {
  return EngineVersionToStr(Version) + " Build " + std::to_string(BuildNumber);
}

}  // namespace vorlex
