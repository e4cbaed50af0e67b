// What the steps of one upgrade share: the cursor it runs for, the table's
// name as logs show it, the old file-format version and the parts of the
// old data header the later steps need, the new data header being built and
// the table's fields with their old places. Internal to the upgrade piece.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

class TBlobRepacking;
class TDataCursor;

// The ciphers of an encrypted table: the legacy scrambler its old files
// were written with, and the cipher of the session's password object for
// the new files. Both do nothing for a table that is not encrypted. Each
// stored unit (a definition, a record, a header, a page, a block's header
// and a block's rest) is a message of its own.
struct TUpgradeCipher {
  bool Encrypted = false;
  void* Cipher = nullptr;  // the password object's context

  void Unscramble(std::uint8_t* Bytes, int Count) const;
  void Encipher(std::uint8_t* Bytes, int Count) const;
};

// One field: its new definition and where its value lay in the old record.
struct TUpgradeField {
  TFieldDefinition Definition;   // the new definition, offsets assigned
  std::uint16_t OldOffset = 0;   // the null-flag byte in the old record
  std::uint8_t OldBCDScale = 0;  // the scale old BCD values were written with
};

struct TUpgradeContext {
  TDataCursor& Cursor;
  std::string TableName;  // as logs and progress name it
  std::uint8_t Version = 0;
  bool InMemory = false;
  std::int32_t OldRecordSize = 0;
  std::int32_t OldBlobBlockSize = 0;
  TDataHeader Header{};  // the version-6 data header
  TUpgradeCipher Cipher{};
  std::vector<TUpgradeField> Fields{};
  // Set when the BLOB chains are written anew (see TBlobRepacking).
  TBlobRepacking* Repacking = nullptr;
};

}  // namespace vorlex
