// A test file's whole contents as bytes, read and written back, for the
// fault tests that damage, save and restore table files.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace vorlex::faults {

inline std::string FileBytes(const std::string& File) {
  std::ifstream In(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

inline void PutFileBytes(const std::string& File, const std::string& Bytes) {
  std::ofstream Out(File, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

}  // namespace vorlex::faults
