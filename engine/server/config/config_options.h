// What a server hands its configuration store when it makes it: the file,
// the initial administrator of a configuration that read no file, and where
// the store reports the errors of its file.
#pragma once

#include <functional>
#include <string>

#include "engine/foundation/engine/engine_object_hooks.h"
#include "engine/server/log/log_kinds.h"

namespace vorlex {

// Receives a log record of the configuration (a file that could not be read
// or written), under the configuration's lock.
using TConfigurationLog =
    std::function<void(TLogCategory Category, TLogEventType EventType, const std::string& Message)>;

class TConfigFileLock;

struct TConfigurationOptions {
  // The configuration file (see ServerConfigFileName); its previous copy is
  // kept beside it with the extension ".scb".
  std::string FileName;
  // The lock that keeps the file to this configuration's server (not
  // owned; it outlives the configuration). Given, no save is made without
  // it: one that was not taken at the start is taken at the first save that
  // can be made, and a save is refused while another server holds it, or
  // once another server changed the file since it was read. Null: saves
  // take no lock.
  TConfigFileLock* Lock = nullptr;
  // The administrator that the default configuration adds.
  std::string AdministratorName = DefaultServerAdministratorName;
  std::string AdministratorPassword = DefaultServerAdministratorPassword;
  // Null: errors of the file are not reported.
  TConfigurationLog Log;
};

// The configuration file named by the server's setting: "dbsrvr" when the
// setting is empty, with the extension ".scf" appended unless the name has it.
std::string ServerConfigFileName(const std::string& Setting);
// FileName as a full path: a relative name is taken from the process's
// working folder, so that what is said of it names the folder ("." says
// nothing to someone reading the log elsewhere). Links are kept as they are.
std::string AbsoluteConfigFileName(const std::string& FileName);
// The file that holds the previous configuration: FileName with its ".scf"
// changed to ".scb", or ".scb" appended to another extension.
std::string PreviousConfigFileName(const std::string& FileName);
// The file whose lock keeps the configuration file FileName to one server
// at a time (TConfigFileLock): FileName with ".lock" added.
std::string ConfigLockFileName(const std::string& FileName);
// The password that keys the configuration file: DefaultServerConfigPassword
// when the setting is empty.
std::string ServerConfigPassword(const std::string& Setting);

}  // namespace vorlex
