// What vorlex-server is asked to do: the server's name, description, bind
// addresses, ports, thread caches, encryption rule and configuration file
// from the command line, and its three passwords (the connection cipher's,
// the configuration file's and the first administrator's) from the
// environment or from a file, never from the command line, where every user
// of the machine could read them.
#pragma once

#include <string>
#include <vector>

#include "engine/foundation/engine/engine_object_hooks.h"

namespace vorlex {

// The environment variables that carry the passwords.
inline constexpr const char* EncryptionPasswordVariable = "VORLEX_ENCRYPTION_PASSWORD";
inline constexpr const char* ConfigPasswordVariable = "VORLEX_CONFIG_PASSWORD";
inline constexpr const char* AdminPasswordVariable = "VORLEX_ADMIN_PASSWORD";
inline constexpr const char* DefaultHostEncryptionPassword = "quibmarzent";

struct THostOptions {
  TDataServerSettings Settings;
  // Start on the default configuration when the configuration file cannot
  // be read (otherwise the start is refused).
  bool AcceptDefaults = false;
  bool ShowHelp = false;
  // A file of "name=value" lines: encryption-password, config-password,
  // admin-password.
  std::string PasswordFile;
  // With a password file: where each password comes from ("admin-password
  // from the password file, ..."), said at the start (ReadHostPasswords).
  std::string PasswordSources;
};

// The arguments come as the system spells them (UTF-8); Options holds
// engine text (Windows-1252). What is said (Error, the warnings) is UTF-8,
// its control characters not yet escaped.
//
// Reads the arguments (without the program name) into Options, with the
// defaults: name "VORLEX Server", both addresses 127.0.0.1, ports 12005 and
// 12006. False with Error set, naming the option, for an unknown option or
// a bad value: an empty text (the description may be empty), a text longer
// than the server keeps (255 characters), an address that is not numeric,
// a configuration file name that ends in a folder, a path with a character
// that Windows-1252 lacks (it would name another file), a number out of
// range. The name and description take "?" for such a character.
bool ParseHostOptions(const std::vector<std::string>& Arguments, THostOptions& Options,
                      std::string& Error);
// Takes the passwords from the password file when one is named, then from
// the environment, whose variables take the place of the file's lines;
// what neither gives keeps its default. False with Error set when the file
// is not a regular file (a folder, a FIFO, missing), cannot be read, has a
// line that gives no password (an unknown name, no "=", a byte-order mark
// at its start: the line is named by its number) or gives no password at
// all (empty, comments only), or a password is empty or longer than 255
// characters.
bool ReadHostPasswords(THostOptions& Options, std::string& Error);
// A warning when the password file can be read by users other than its
// owner; empty when it is private.
std::string PasswordFileWarning(const std::string& FileName);
// Why the server cannot start in the process's working folder, from which
// relative paths are counted, naming it; empty when it can. It cannot when
// the folder is gone, holds a character that Windows-1252 lacks (a relative
// path would lead to another folder) or is longer than a path the server
// keeps.
std::string WorkingFolderProblem();
// The usage text.
std::string HostUsage();

}  // namespace vorlex
