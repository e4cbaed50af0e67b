// Field lists a cursor describes its records with when they do not come from
// its table (SQL result sets, remote result fields, cached updates), and the
// origin every field of a list records: the table and database it comes
// from. Calculated fields of such a list take room in the cursor's record
// buffers after the stored record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/structure/structure_errors.h"

namespace vorlex {

class TDataDirectory;

// Room of the origin texts of a field definition.
inline constexpr std::size_t FieldOriginLength = 100;

// Where the calculated fields of a list went.
struct TFieldPlacement {
  std::uint16_t RecordSize = 0;      // the stored record plus the calculated fields
  bool HasCalculatedFields = false;  // some field of the list is calculated
};

// A cursor's logical field list, field 1 first, with the record size its
// buffers need.
struct TLogicalFieldList {
  std::vector<std::unique_ptr<TFieldDefinition>> Definitions;
  TFieldPlacement Placement;
};

// Gives each calculated field of Fields, in order, the running record size as
// its Offset; the size grows by the field's stored size plus its null-flag
// byte. Starts from RecordSize. A size reaching 65535 raises 9477, leaving
// the fields placed so far.
TFieldPlacement PlaceCalculatedFields(const TTableErrorNames& Names, TFieldList Fields,
                                      std::uint16_t RecordSize);

// The field list a field mapping installs: more than 1024 fields raise 9492;
// the fields pass VerifyFieldInformation (offsets kept, calculated fields
// allowed; the given definitions are normalised in place); the result holds
// copies whose calculated fields are placed after RecordSize (the cursor's
// current one). The caller frees its current list and installs this one only
// when nothing was raised.
TLogicalFieldList SetFieldMapping(const TTableErrorNames& Names, TFieldList Fields,
                                  std::uint16_t RecordSize);

// Completes the field list of a remote SQL result table in place: calculated
// fields are placed after RecordSize, and every field records its origin
// (SetFieldOrigin with TableName and OriginDatabase).
TFieldPlacement SetDefaultFieldMapping(const TTableErrorNames& Names, TFieldList Fields,
                                       std::uint16_t RecordSize, const std::string& TableName,
                                       const std::string& OriginDatabase);

// The origin database of the fields of Directory's tables: the database name
// when its session runs inside the server, else the database path.
std::string FieldOriginDatabase(const TDataDirectory& Directory);

// OriginName = TableName, "." and the field name; SourceFieldNo = FieldNo;
// OriginDatabase as given; both texts cut to 100 characters.
void SetFieldOrigin(TFieldDefinition& Field, const std::string& TableName,
                    const std::string& OriginDatabase);

}  // namespace vorlex
