// Database directories as the configuration hands them out: absolute, with
// "/" as separator, a relative path counted from the process's current
// directory, and "." and ".." steps resolved.
#pragma once

#include <string>

namespace vorlex {

std::string ExpandConfigPath(const std::string& Path);

}  // namespace vorlex
