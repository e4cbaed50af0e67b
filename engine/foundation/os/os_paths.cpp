/*
 * Supplies path characters as strings; the separator test takes either slash, though paths are
 * built with one.
 */
#include "engine/foundation/os/os_paths.h"

namespace vorlex {

std::string OSBackSlash() {
  return "\\";
}
std::string OSForwardSlash() {
  return "/";
}
std::string OSColon() {
  return ":";
}
std::string OSExtSeparator() {
  return ".";
}
std::string OSPathSeparator() {
  return "/";
}

bool OSIsPathSeparator(char C) {
  return C == '/' || C == '\\';
}

}  // namespace vorlex
