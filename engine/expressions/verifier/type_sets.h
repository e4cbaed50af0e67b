// The pairs of type sets (data types and subtypes) that operands are checked
// against, and the texts that name such a pair in the "Expected ..." errors.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

using TTypeSet = std::bitset<256>;

struct TTypePair {
  TTypeSet DataTypes;
  TTypeSet SubTypes;
};

TTypeSet MakeTypeSet(std::initializer_list<int> Codes);
TTypePair MakeTypePair(std::initializer_list<int> DataTypes, std::initializer_list<int> SubTypes);

// The named pairs operand checks use.
namespace TypePairs {
const TTypePair& Any();
const TTypePair& Str();
const TTypePair& StrMemo();
const TTypePair& Memo();
const TTypePair& Blobs();
const TTypePair& None();
const TTypePair& Bool();
const TTypePair& Int();
const TTypePair& IntB();
const TTypePair& Num();
const TTypePair& NumB();
const TTypePair& Dts();
const TTypePair& Time();
const TTypePair& Dtt();
const TTypePair& Byt();
const TTypePair& Ord();
const TTypePair& AddL();
const TTypePair& NumDt();
const TTypePair& Sndt();
const TTypePair& DateInt();
const TTypePair& TimeInt();
const TTypePair& TsInt();
}  // namespace TypePairs

// The engine's type names as messages show them.
inline constexpr const char* VORLEX_TYPESTR_ZSTRING = "String";
inline constexpr const char* VORLEX_TYPESTR_ZSTRING_FIXED = "FixedChar";
inline constexpr const char* VORLEX_TYPESTR_ZSTRING_UNICODE = "WideString";
inline constexpr const char* VORLEX_TYPESTR_ZSTRING_GUID = "GUID";
inline constexpr const char* VORLEX_TYPESTR_BYTES = "Bytes";
inline constexpr const char* VORLEX_TYPESTR_VARBYTES = "VarBytes";
inline constexpr const char* VORLEX_TYPESTR_BOOL = "Boolean";
inline constexpr const char* VORLEX_TYPESTR_INT16 = "SmallInt";
inline constexpr const char* VORLEX_TYPESTR_UINT16 = "Word";
inline constexpr const char* VORLEX_TYPESTR_INT32 = "Integer";
inline constexpr const char* VORLEX_TYPESTR_INT32_AUTOINC = "AutoInc";
inline constexpr const char* VORLEX_TYPESTR_INT64 = "LargeInt";
inline constexpr const char* VORLEX_TYPESTR_FLOAT = "Float";
inline constexpr const char* VORLEX_TYPESTR_FLOAT_MONEY = "Currency";
inline constexpr const char* VORLEX_TYPESTR_BCD = "BCD";
inline constexpr const char* VORLEX_TYPESTR_DATE = "Date";
inline constexpr const char* VORLEX_TYPESTR_TIME = "Time";
inline constexpr const char* VORLEX_TYPESTR_TIMESTAMP = "Timestamp";
inline constexpr const char* VORLEX_TYPESTR_BLOB = "BLOB";
inline constexpr const char* VORLEX_TYPESTR_BLOB_MEMO = "Memo";
inline constexpr const char* VORLEX_TYPESTR_BLOB_GRAPHIC = "Graphic";

// The names of node kinds as messages show them.
inline constexpr const char* VORLEX_TOKENSTR_UNARY = "unary operator";
inline constexpr const char* VORLEX_TOKENSTR_BINARY = "binary operator";
inline constexpr const char* VORLEX_TOKENSTR_COMPARE = "compare operator";
inline constexpr const char* VORLEX_TOKENSTR_EXTBINARY = "extended binary operator";
inline constexpr const char* VORLEX_TOKENSTR_FIELD = "column name";
inline constexpr const char* VORLEX_TOKENSTR_CONST = "constant value";
inline constexpr const char* VORLEX_TOKENSTR_TUPLE = "sub-query";
inline constexpr const char* VORLEX_TOKENSTR_FUNC = "function name";

// "NULL, FixedChar, GUID, or String expression" for the pair.
std::string DescribeTypePair(const TTypeSet& DataTypes, const TTypeSet& SubTypes);
// "column name, or constant value" for the kinds.
std::string DescribeTokenTypes(TExpTokenTypeSet Kinds);

}  // namespace vorlex
