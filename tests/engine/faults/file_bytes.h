// A test file's whole contents as bytes, read and written back, for the
// fault tests that damage, save and restore table files.
#pragma once

#include <fstream>
#include <string>

namespace vorlex::faults {

// Empty for a file that is not there. Read in one call into a string of the
// file's size: the checks read every table file after each of hundreds of
// runs, and taking them a character at a time grew the string step by step.
inline std::string FileBytes(const std::string& File) {
  std::ifstream In(File, std::ios::binary | std::ios::ate);
  if (!In) return {};
  const std::streamoff Size = In.tellg();
  if (Size <= 0) return {};
  std::string Bytes(static_cast<std::size_t>(Size), '\0');
  In.seekg(0);
  In.read(Bytes.data(), static_cast<std::streamsize>(Size));
  Bytes.resize(static_cast<std::size_t>(In.gcount()));
  return Bytes;
}

inline void PutFileBytes(const std::string& File, const std::string& Bytes) {
  std::ofstream Out(File, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

}  // namespace vorlex::faults
