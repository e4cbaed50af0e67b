/*
 * Derives the names of the configuration's files and its password from the server's setting, by
 * string work alone save for one look at the working folder.
 */
#include "engine/server/config/config_options.h"

#include "engine/foundation/os/os_identity.h"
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

std::string AbsoluteConfigFileName(const std::string& FileName) {
  if (!FileName.empty() && FileName[0] == '/') return FileName;
  std::string Folder = OSGetCurrentDirectory();
  // With no working folder to be had, the name stays relative.
  if (Folder.empty()) return FileName;
  // The root folder already ends in a slash: "a.scf" becomes "/a.scf", not "//a.scf".
  if (Folder.back() != '/') Folder += '/';
  return Folder + FileName;
}

std::string PreviousConfigFileName(const std::string& FileName) {
  return EnsureFileExt(FileName, ConfigExtension, PreviousConfigExtension);
}

std::string ConfigLockFileName(const std::string& FileName) {
  // Added after the extension, so "a.scf" gives "a.scf.lock".
  return FileName + LockSuffix;
}

std::string ServerConfigPassword(const std::string& Setting) {
  return Setting.empty() ? DefaultServerConfigPassword : Setting;
}

}  // namespace vorlex
