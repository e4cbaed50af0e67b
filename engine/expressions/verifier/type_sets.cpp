/*
 * Builds sets of type codes as 256-bit bitsets and turns such sets into the wording of error
 * messages. A named pair is built on the first call of its accessor and then shared by reference,
 * so operand checks cost two bit tests and no rebuilding. The two describe functions walk fixed
 * tables and keep the rows whose bits are set, so the order of the rows decides the order of names
 * in a message. A new type code needs its bit in the pairs that accept it and a row in the name
 * table.
 */
#include "engine/expressions/verifier/type_sets.h"

#include <vector>

#include "engine/foundation/types/field_types.h"

namespace vorlex {

// Codes must lie in 0 to 255: bitset::set throws std::out_of_range beyond that, and a negative
// code becomes a huge index and throws too.
TTypeSet MakeTypeSet(std::initializer_list<int> Codes) {
  TTypeSet Set;
  for (int Code : Codes) Set.set(static_cast<std::size_t>(Code));
  return Set;
}

// The two sets are independent, so a pair cannot tie a subtype to one data type. With data types 1
// and 3 and subtypes 0 and 22, the combination 3 with 0 passes as well as 3 with 22.
TTypePair MakeTypePair(std::initializer_list<int> DataTypes, std::initializer_list<int> SubTypes) {
  return {MakeTypeSet(DataTypes), MakeTypeSet(SubTypes)};
}

namespace TypePairs {

// The function-local static is built once, on first use, even when threads race for it, and does
// not depend on the order in which source files are initialized.
#define VORLEX_TYPE_PAIR(Name, Types, SubTypes)                      \
  const TTypePair& Name() {                                          \
    static const TTypePair Pair = MakeTypePair({Types}, {SubTypes}); \
    return Pair;                                                     \
  }
// Keeps a comma-separated list together as one macro argument; without it the commas would split
// the codes into separate arguments.
#define VORLEX_LIST(...) __VA_ARGS__

// Code 0 is not among the data types, so an untyped node passes this pair only through AllowNull
// in CheckTypes.
VORLEX_TYPE_PAIR(Any, VORLEX_LIST(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 18),
                 VORLEX_LIST(0, 21, 22, 26, 29, 31, 50))
VORLEX_TYPE_PAIR(Str, VORLEX_LIST(1), VORLEX_LIST(0, 31, 50))
VORLEX_TYPE_PAIR(StrMemo, VORLEX_LIST(1, 3), VORLEX_LIST(0, 22, 31, 50))
VORLEX_TYPE_PAIR(Memo, VORLEX_LIST(3), VORLEX_LIST(22))
VORLEX_TYPE_PAIR(Blobs, VORLEX_LIST(3), VORLEX_LIST(0, 22, 26))
VORLEX_TYPE_PAIR(Bool, VORLEX_LIST(4), VORLEX_LIST(0))
VORLEX_TYPE_PAIR(Int, VORLEX_LIST(5, 6, 12, 18), VORLEX_LIST(0, 29))
VORLEX_TYPE_PAIR(IntB, VORLEX_LIST(4, 5, 6, 12, 18), VORLEX_LIST(0, 29))
VORLEX_TYPE_PAIR(Num, VORLEX_LIST(5, 6, 7, 8, 12, 18), VORLEX_LIST(0, 21, 29))
VORLEX_TYPE_PAIR(NumB, VORLEX_LIST(4, 5, 6, 7, 8, 12, 18), VORLEX_LIST(0, 21, 29))
VORLEX_TYPE_PAIR(Dts, VORLEX_LIST(2, 11), VORLEX_LIST(0))
VORLEX_TYPE_PAIR(Time, VORLEX_LIST(10), VORLEX_LIST(0))
VORLEX_TYPE_PAIR(Dtt, VORLEX_LIST(2, 10, 11), VORLEX_LIST(0))
VORLEX_TYPE_PAIR(Byt, VORLEX_LIST(9, 15), VORLEX_LIST(0))
VORLEX_TYPE_PAIR(Ord, VORLEX_LIST(1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 15, 18),
                 VORLEX_LIST(0, 21, 22, 29, 31, 50))
VORLEX_TYPE_PAIR(AddL, VORLEX_LIST(1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 18),
                 VORLEX_LIST(0, 21, 22, 29, 31, 50))
VORLEX_TYPE_PAIR(NumDt, VORLEX_LIST(2, 5, 6, 7, 8, 10, 11, 12, 18), VORLEX_LIST(0, 21, 29))
VORLEX_TYPE_PAIR(Sndt, VORLEX_LIST(1, 2, 5, 6, 7, 8, 10, 11, 12, 18),
                 VORLEX_LIST(0, 21, 29, 31, 50))
VORLEX_TYPE_PAIR(DateInt, VORLEX_LIST(2, 5, 6, 12, 18), VORLEX_LIST(0, 29))
VORLEX_TYPE_PAIR(TimeInt, VORLEX_LIST(5, 6, 10, 12, 18), VORLEX_LIST(0, 29))
VORLEX_TYPE_PAIR(TsInt, VORLEX_LIST(2, 5, 6, 10, 11, 12, 18), VORLEX_LIST(0, 29))

#undef VORLEX_LIST
#undef VORLEX_TYPE_PAIR

const TTypePair& None() {
  // Both sets are empty, so no typed node can pass; DescribeTypePair words it as "NULL
  // expression".
  static const TTypePair Pair{};
  return Pair;
}

}  // namespace TypePairs

namespace {

// In message order; a subtype of -1 names the data type whatever its subtype.
struct TTypeName {
  std::uint8_t DataType;
  int SubType;
  const char* Name;
};

// A data type with no row here is silently missing from messages, although the checks still accept
// it.
constexpr TTypeName kTypeNames[] = {
    {VORLEX_TYPE_ZSTRING, VORLEX_SUBTYPE_FIXED, VORLEX_TYPESTR_ZSTRING_FIXED},
    {VORLEX_TYPE_ZSTRING, VORLEX_SUBTYPE_GUID, VORLEX_TYPESTR_ZSTRING_GUID},
    {VORLEX_TYPE_ZSTRING, VORLEX_SUBTYPE_NONE, VORLEX_TYPESTR_ZSTRING},
    {VORLEX_TYPE_BYTES, -1, VORLEX_TYPESTR_BYTES},
    {VORLEX_TYPE_VARBYTES, -1, VORLEX_TYPESTR_VARBYTES},
    {VORLEX_TYPE_BOOL, -1, VORLEX_TYPESTR_BOOL},
    {VORLEX_TYPE_INT16, -1, VORLEX_TYPESTR_INT16},
    {VORLEX_TYPE_UINT16, -1, VORLEX_TYPESTR_UINT16},
    {VORLEX_TYPE_INT32, VORLEX_SUBTYPE_AUTOINC, VORLEX_TYPESTR_INT32_AUTOINC},
    {VORLEX_TYPE_INT32, VORLEX_SUBTYPE_NONE, VORLEX_TYPESTR_INT32},
    {VORLEX_TYPE_INT64, -1, VORLEX_TYPESTR_INT64},
    {VORLEX_TYPE_FLOAT, VORLEX_SUBTYPE_MONEY, VORLEX_TYPESTR_FLOAT_MONEY},
    {VORLEX_TYPE_FLOAT, VORLEX_SUBTYPE_NONE, VORLEX_TYPESTR_FLOAT},
    {VORLEX_TYPE_BCD, -1, VORLEX_TYPESTR_BCD},
    {VORLEX_TYPE_DATE, -1, VORLEX_TYPESTR_DATE},
    {VORLEX_TYPE_TIME, -1, VORLEX_TYPESTR_TIME},
    {VORLEX_TYPE_TIMESTAMP, -1, VORLEX_TYPESTR_TIMESTAMP},
    {VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_MEMO, VORLEX_TYPESTR_BLOB_MEMO},
    {VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_GRAPHIC, VORLEX_TYPESTR_BLOB_GRAPHIC},
    {VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_NONE, VORLEX_TYPESTR_BLOB},
};

// Indexed directly by token kind, so the rows must keep the numeric order of TExpTokenType.
constexpr const char* kTokenNames[] = {
    nullptr,
    VORLEX_TOKENSTR_UNARY,
    VORLEX_TOKENSTR_BINARY,
    VORLEX_TOKENSTR_COMPARE,
    VORLEX_TOKENSTR_EXTBINARY,
    VORLEX_TOKENSTR_FIELD,
    VORLEX_TOKENSTR_CONST,
    VORLEX_TOKENSTR_TUPLE,
    VORLEX_TOKENSTR_FUNC,
};

}  // namespace

std::string DescribeTypePair(const TTypeSet& DataTypes, const TTypeSet& SubTypes) {
  // NULL is named first whether or not the failed check allowed untyped nodes.
  std::string Text = "NULL";
  int Count = 0;
  for (const TTypeName& Entry : kTypeNames) {
    if (!DataTypes.test(Entry.DataType)) continue;
    // A row with a subtype needs both bits; -1 skips the subtype test.
    if (Entry.SubType >= 0 && !SubTypes.test(static_cast<std::size_t>(Entry.SubType))) continue;
    Text.append(", ").append(Entry.Name);
    ++Count;
  }
  // Type names hold no blanks, so the last blank stands before the last name.
  if (Count > 1) Text.replace(Text.rfind(' '), 1, " or ");
  // Bytes and VarBytes together read "NULL, Bytes, or VarBytes expression"; a single match such as
  // Boolean stays "NULL, Boolean expression".
  return Text + " expression";
}

std::string DescribeTokenTypes(TExpTokenTypeSet Kinds) {
  std::vector<const char*> Names;
  for (int Kind = etUNARY; Kind <= etFUNC; ++Kind) {
    if ((Kinds & ExpTokenTypeBit(static_cast<TExpTokenType>(Kind))) != 0) {
      Names.push_back(kTokenNames[Kind]);
    }
  }
  std::string Text;
  for (std::size_t Index = 0; Index < Names.size(); ++Index) {
    // The comma stands before "or" even with two names, and an empty set gives an empty text.
    if (Index > 0) Text.append(Index + 1 == Names.size() ? ", or " : ", ");
    Text.append(Names[Index]);
  }
  return Text;
}

}  // namespace vorlex
