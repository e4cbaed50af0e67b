// The fixture of the data file tests (a fresh engine and a private directory
// per test) and a small table to create: ID (integer), Memo (BLOB), Name
// (string of 5).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/datafile/data_file.h"
#include "tests/support/engine_errors.h"
#include "tests/support/engine_test.h"
#include "tests/support/field_definitions.h"
#include "tests/support/file_owner.h"

namespace vorlex::testing {

// ID at 25, Memo at 30, Name at 39: 25 + 5 + 9 + 7 = 46, slots of 48 bytes.
inline std::vector<TFieldDefinition> SmallTableFields() {
  return {MakeField(1, "ID", 6, 0, 0, 4, 25), MakeField(2, "Memo", 3, 22, 0, 8, 30),
          MakeField(3, "Name", 1, 0, 5, 6, 39)};
}

// Creates the data file of the small table and writes its header and
// definitions; the file stays open.
inline void CreateSmallTable(TDataFile& File, const std::string& Path, bool Encrypted,
                             const TMD5Digest& PasswordDigest = {}, std::int32_t BlockSize = 512) {
  File.FileName = Path;
  File.CreateFile();
  const std::vector<TFieldDefinition> Fields = SmallTableFields();
  const std::vector<const TFieldDefinition*> Pointers = FieldPointers(Fields);
  File.UpdateHeader(0, 1, 2, Encrypted, PasswordDigest, "Activities", 4096, BlockSize, 0);
  File.AddFields(static_cast<std::uint16_t>(Pointers.size()), Pointers.data());
  File.WriteHeader(true);
  File.WriteFields();
}

}  // namespace vorlex::testing
