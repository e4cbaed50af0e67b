// Runs a command line through the shell and returns what it writes on its
// standard output: how tests read their files back with standard tools.
// Arguments are quoted with ShellQuoted.
#pragma once

#include <cstdio>
#include <string>

namespace vorlex::testing {

inline std::string CommandOutput(const std::string& Command) {
  std::string Output;
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (Pipe == nullptr) return "popen failed";
  char Chunk[4096];
  std::size_t Count = 0;
  while ((Count = std::fread(Chunk, 1, sizeof Chunk, Pipe)) > 0) Output.append(Chunk, Count);
  ::pclose(Pipe);
  return Output;
}

// Text as one shell word.
inline std::string ShellQuoted(const std::string& Text) {
  std::string Out = "'";
  for (char C : Text) Out += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Out + "'";
}

}  // namespace vorlex::testing
