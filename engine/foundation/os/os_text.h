// Conversion of engine text (Windows-1252 bytes) to and from the operating
// system's UTF-8 at the OS layer's edge. A character that Windows-1252 lacks,
// or a malformed UTF-8 sequence, becomes "?".
#pragma once

#include <string>

namespace vorlex {

std::string OSToNativeText(const std::string& EngineText);
std::string OSFromNativeText(const std::string& NativeText);

}  // namespace vorlex
