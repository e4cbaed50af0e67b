/*
 * Names the field types and tells which are BLOBs, both resting on the numeric order of
 * TFieldType.
 */
#include "platform/data/data_types.h"

namespace vorlex {

std::string FieldTypeName(TFieldType Type) {
  static const char* const Names[] = {
      "Unknown",    "String",     "SmallInt", "Integer",     "Word",      "Boolean",
      "Float",      "Currency",   "BCD",      "Date",        "Time",      "DateTime",
      "Bytes",      "VarBytes",   "AutoInc",  "Blob",        "Memo",      "Graphic",
      "FmtMemo",    "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor",    "FixedChar",
      "WideString", "LargeInt",   "ADT",      "Array",       "Reference", "DataSet",
      "OraBlob",    "OraClob",    "Variant",  "Interface",   "IDispatch", "Guid"};
  // The table has 36 entries indexed by code, 0 to 35; a larger code gives "Unknown" instead of
  // reading past it.
  return Type <= ftGuid ? Names[Type] : "Unknown";
}

bool IsBlobType(TFieldType Type) {
  return (Type >= ftBlob && Type <= ftTypedBinary) || Type == ftOraBlob || Type == ftOraClob;
}

}  // namespace vorlex
