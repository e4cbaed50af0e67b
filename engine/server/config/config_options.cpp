#include "engine/server/config/config_options.h"

#include "engine/foundation/strings/path_utils.h"

namespace vorlex {

namespace {

constexpr char DefaultConfigFileName[] = "dbsrvr";
constexpr char ConfigExtension[] = ".scf";
constexpr char PreviousConfigExtension[] = ".scb";
constexpr char LockSuffix[] = ".lock";

}  // namespace

std::string ServerConfigFileName(const std::string& Setting) {
  const std::string Name = Setting.empty() ? DefaultConfigFileName : Setting;
  return EnsureFileExt(Name, ConfigExtension, ConfigExtension);
}

std::string PreviousConfigFileName(const std::string& FileName) {
  return EnsureFileExt(FileName, ConfigExtension, PreviousConfigExtension);
}

std::string ConfigLockFileName(const std::string& FileName) {
  return FileName + LockSuffix;
}

std::string ServerConfigPassword(const std::string& Setting) {
  return Setting.empty() ? DefaultServerConfigPassword : Setting;
}

}  // namespace vorlex
