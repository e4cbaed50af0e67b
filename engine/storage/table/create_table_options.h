// TCreateTableOptions: the table-wide settings a new table's files are made
// with, beside its field and index definitions. Every value lands in the new
// data file's header as it stands and so is persistent; nothing here is
// checked: the callers (the structure rules, the SQL layer) check the values
// before a table is made.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

struct TCreateTableOptions {
  // The locale the table's text compares and sorts in. Default 0: the
  // byte-order locale. Another value must be a locale the engine knows.
  std::int32_t LocaleID = 0;
  // The user's own version number of the table's layout, stored and
  // reported but never read by the engine. Default 1.0.
  std::uint16_t UserMajorVersion = 1;
  std::uint16_t UserMinorVersion = 0;
  // Whether the table's records, index pages and BLOB blocks are stored
  // ciphered under Password. Default false.
  bool Encrypted = false;
  // The password of an encrypted table: its digest is stored in the header
  // and the database remembers the password for later opens. Read only when
  // Encrypted; must then be 1 to 128 characters once trimmed of blanks.
  std::string Password{};
  // Free text stored in the header. Default empty.
  std::string Description{};
  // The size of one index page in bytes. Default 4096; must be 1024 to
  // 16384 and a multiple of 8.
  std::int32_t IndexPageSize = 4096;
  // The size of one BLOB block in bytes. Default 512; must be a multiple
  // of 8.
  std::int32_t BlobBlockSize = 512;
  // The last autoincrement value handed out: the next new record gets the
  // one after it. Default 0.
  std::int32_t LastAutoIncID = 0;
};

}  // namespace vorlex
