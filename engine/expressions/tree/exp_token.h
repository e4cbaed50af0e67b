// The node of every expression tree the engine handles (filters, SQL columns
// and conditions, computed fields, defaults), with the enumerations that
// classify nodes and the per-node services: value buffer, copy, compare,
// argument access, custom-function parameters and the packed record form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/strings/plan_texts.h"

namespace vorlex {

// Node kind; the numbers are stored in packed trees.
enum TExpTokenType : std::uint8_t {
  etNULL = 0,
  etUNARY = 1,
  etBINARY = 2,
  etCOMPARE = 3,
  etEXTBINARY = 4,
  etFIELD = 5,
  etCONST = 6,
  etTUPLE = 7,
  etFUNC = 8
};

// Bit set of node kinds (bit n = kind n).
using TExpTokenTypeSet = std::uint16_t;
constexpr TExpTokenTypeSet ExpTokenTypeBit(TExpTokenType Type) {
  return static_cast<TExpTokenTypeSet>(1u << Type);
}

// Operator or function of a node; the numbers travel in packed trees.
enum TExpOperator : std::uint8_t {
  eoNOTDEFINED = 0,
  eoISBLANK,
  eoNOTBLANK,
  eoEQ,
  eoNE,
  eoGT,
  eoLT,
  eoGE,
  eoLE,
  eoNOT,
  eoAND,  // 10
  eoOR,
  eoTUPLE,
  eoFIELD,
  eoCONST,
  eoMINUS,
  eoPLUS,
  eoADD,
  eoSUB,
  eoMUL,
  eoDIV,  // 20
  eoSUM,
  eoRUNSUM,
  eoCOUNT,
  eoMIN,
  eoMAX,
  eoAVG,
  eoSTDDEV,
  eoLIKE,
  eoIN,
  eoSUBIN,  // 30
  eoUPPER,
  eoLOWER,
  eoBETWEEN,
  eoNOTBETWEEN,
  eoNOTLIKE,
  eoNOTIN,
  eoNOTSUBIN,
  eoSUBSTRING,
  eoREPLACE,
  eoPOS,  // 40
  eoOCCURS,
  eoTRIMLEADING,
  eoTRIMTRAILING,
  eoTRIMBOTH,
  eoLENGTH,
  eoLEFT,
  eoRIGHT,
  eoREPEAT,
  eoCONCAT,
  eoCAST,  // 50
  eoEXTRACTYEAR,
  eoEXTRACTMONTH,
  eoEXTRACTWEEK,
  eoEXTRACTDAY,
  eoEXTRACTDAYOFWEEK,
  eoEXTRACTDAYOFYEAR,
  eoEXTRACTHOUR,
  eoEXTRACTMINUTE,
  eoEXTRACTSECOND,
  eoEXTRACTMSECOND,  // 60
  eoMSECSYEARS,
  eoMSECSDAYS,
  eoMSECSHOURS,
  eoMSECSMINS,
  eoMSECSSECS,
  eoMSECSMSECS,
  eoIF,
  eoCOALESCE,
  eoIFNULL,
  eoABS,  // 70
  eoROUND,
  eoMOD,
  eoACOS,
  eoASIN,
  eoATAN,
  eoATAN2,
  eoCEILING,
  eoCOS,
  eoCOT,
  eoDEGREES,  // 80
  eoEXP,
  eoFLOOR,
  eoLOG,
  eoLOG10,
  eoPI,
  eoPOWER,
  eoRADIANS,
  eoRAND,
  eoSIGN,
  eoSIN,  // 90
  eoSQRT,
  eoTAN,
  eoTRUNCATE,
  eoTEXTSEARCH,
  eoTEXTOCCURS,
  eoLASTAUTOINC,
  eoIDENTCURRENT,
  eoCUSTOMFUNC,
  eoCURDATE,
  eoCURTIME,  // 100
  eoCURTIMESTAMP,
  eoCURGUID,
  eoSUBEXISTS,
  eoNOTSUBEXISTS,
  eoNULLIF,
  eoCASE,
  eoCASEOPTION,
  eoCASERESULT  // 108
};

inline constexpr int ExpOperatorCount = 109;

// =, <>, >, <, >= or <=.
constexpr bool IsComparisonOperator(TExpOperator Operator) {
  return Operator >= eoEQ && Operator <= eoLE;
}

// Options of the expression grammar (bit n of TParseOptions = modifier n).
enum TParseModifiers : std::uint8_t {
  pmAllowAggregates = 0,
  pmAllowAllFields = 1,
  pmAllowExtPredicates = 2,
  pmAllowParameters = 3,
  pmAllowSubSelects = 4,
  pmAllowTableQualifier = 5
};
using TParseOptions = std::uint8_t;
constexpr TParseOptions ParseOption(TParseModifiers Modifier) {
  return static_cast<TParseOptions>(1u << Modifier);
}

// Names of the enumeration values as written in code ("etFIELD", "eoLIKE").
std::string ExpTokenTypeName(TExpTokenType Type);
std::string ExpOperatorName(TExpOperator Operator);

// Capacity every value buffer keeps at least.
inline constexpr std::int32_t MinValueBufferSize = 1016;
// Longest string value handed to custom functions in place; longer ones pass as memo BLOBs.
inline constexpr std::int32_t MaxParamStringLength = 512;
// Bytes of a memo BLOB handed to a custom function: a 32-bit length followed by
// the 32-bit id of a registered copy of the value (parameter_values.h), never
// a pointer.
inline constexpr std::int32_t ParamMemoSize = 8;

// What the owner of a prepared tree worked out once to evaluate one node
// faster (the value set of a constant IN list). It lives and dies with its
// node and is never copied with it.
class TNodeAid {
 public:
  virtual ~TNodeAid() = default;
};

class TExpToken {
 public:
  TExpToken();
  ~TExpToken();
  TExpToken(const TExpToken&) = delete;
  TExpToken& operator=(const TExpToken&) = delete;

  std::int32_t ValueBufferSize = 0;
  std::string TokenText;
  TExpTokenType TokenType = etNULL;
  TExpOperator TokenOperator = eoNOTDEFINED;
  TOptimizeLevel OptimizeLevel = olNone;
  std::int32_t EstimatedCount = 0;
  std::int64_t EstimatedCost = 0;
  std::int32_t ChainDepth = 0;
  std::string FieldName;  // up to 255 characters
  std::uint16_t FieldNumber = 0;
  std::string TableName;  // up to 255 characters
  // The table object a column reads (an SQL source table, or the cursor in filters).
  void* SourceTable = nullptr;
  // The query that owns the node (the cursor in filters; the sub-query for an
  // IN (SELECT ...) argument).
  void* OwnerQuery = nullptr;
  char* ValueData = nullptr;
  // Null unless the tree's owner prepared one for this node.
  std::unique_ptr<TNodeAid> Aid;
  bool ValueIsNull = false;
  bool ValueClipped = false;
  std::int32_t PartialLength = 0;
  bool CaseInsensitive = false;
  std::uint8_t Reserved = 0;
  std::uint8_t DataType = 0;
  std::uint8_t SubType = 0;
  std::int32_t DataSize = 0;
  std::uint8_t Scale = 0;
  std::int32_t SourceLine = 0;
  std::int32_t SourceColumn = 0;
  TExpToken* ParentToken = nullptr;
  TExpToken* LeftToken = nullptr;
  TExpToken* RightToken = nullptr;
  TExpToken* LinkedToken = nullptr;
  std::vector<TExpToken*> Arguments;  // links only; the nodes belong to the tree
  std::int32_t PackLeftOffset = 0;
  std::int32_t PackRightOffset = 0;
  std::int32_t PackArgumentsOffset = 0;
  std::int32_t PackPosition = 0;
  std::int32_t UnpackPosition = 0;

  // 1..1016 gives exactly 1016 bytes; more grows (never shrinks); 0 frees.
  void ResizeValueBuffer(std::int32_t Size);
  void SetDataSize(std::int32_t Size);

  void Copy(const TExpToken* Source);
  void CopyValue(const TExpToken* Source);
  bool Compare(const TExpToken* Other) const;

  TExpToken* GetArgumentExpToken(int Index) const;
  void SetArgumentExpToken(int Index, TExpToken* Node);

  // The value as handed to custom functions and statement parameters.
  std::uint8_t GetParamDataType() const;
  std::uint8_t GetParamSubType() const;
  std::int32_t GetParamDataSize() const;
  // Writes the value at Out. A long value (a memo BLOB) is written as its
  // length and the id of a registered copy, which the caller unregisters
  // (UnregisterParameterValue) once the receiver is done; the id is
  // returned, 0 when nothing was registered.
  [[nodiscard]] std::uint32_t GetParamData(void* Out) const;

  // Packed record form (see packed_tree.h for whole trees).
  void BeginPack(std::int32_t Offset);
  void Pack(char*& Buffer, std::int32_t& Capacity, std::int32_t Length, const void* Data);
  static std::int32_t GetPackSize(std::int32_t Length) { return Length + 4; }
  std::int32_t GetTotalPackSize() const;
  std::int32_t CopyToBuffer(char*& Buffer, std::int32_t& Capacity, std::int32_t Offset);

  // Reading a record back checks every item against BufferSize: a length field
  // or item that does not fit, or an item of the wrong length, fails.
  void BeginUnpack(std::int32_t Offset);
  // Length of the next item; -1 when its length field or its bytes do not fit.
  std::int32_t GetUnpackSize(const char* Buffer, std::int32_t BufferSize) const;
  // Copies the next item, which must be exactly Length bytes long, and advances.
  bool Unpack(const char* Buffer, std::int32_t BufferSize, void* Destination, std::int32_t Length);
  // Reads one node record at Offset; the offset past it, or -1 for a damaged record.
  std::int32_t CopyFromBuffer(const char* Buffer, std::int32_t BufferSize, std::int32_t Offset);
};

}  // namespace vorlex
