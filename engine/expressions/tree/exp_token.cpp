// The expression node: value buffer, copying, comparison, arguments and the
// value handed to custom functions.
#include "engine/expressions/tree/exp_token.h"

#include <algorithm>
#include <cstring>

#include "engine/expressions/tree/identifier_compare.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/objects/parameter_values.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

// Gives a tree node its value storage and the operations that work on one node at a time; none of
// them walks down into children. The resizing methods keep ValueData, ValueBufferSize and DataSize
// in step, and copying, comparing and parameter passing rely on those three together. Links to
// other nodes are plain pointers that are copied or replaced but not freed here. For a custom
// function, the type, subtype, size and data getters all ask one shared test whether the value is
// long, so their answers describe the same parameter.
constexpr const char* kTokenTypeNames[] = {"etNULL",    "etUNARY",     "etBINARY",
                                           "etCOMPARE", "etEXTBINARY", "etFIELD",
                                           "etCONST",   "etTUPLE",     "etFUNC"};

// Indexed by the operator's number, so an entry has to sit at the position of its enumerator:
// eoLIKE is 28 and its name is the 29th entry. Because the array has a fixed size, a surplus name
// does not compile, but a forgotten one would leave a null pointer at the end, from which
// ExpOperatorName must not build a string.
constexpr const char* kOperatorNames[ExpOperatorCount] = {"eoNOTDEFINED",
                                                          "eoISBLANK",
                                                          "eoNOTBLANK",
                                                          "eoEQ",
                                                          "eoNE",
                                                          "eoGT",
                                                          "eoLT",
                                                          "eoGE",
                                                          "eoLE",
                                                          "eoNOT",
                                                          "eoAND",
                                                          "eoOR",
                                                          "eoTUPLE",
                                                          "eoFIELD",
                                                          "eoCONST",
                                                          "eoMINUS",
                                                          "eoPLUS",
                                                          "eoADD",
                                                          "eoSUB",
                                                          "eoMUL",
                                                          "eoDIV",
                                                          "eoSUM",
                                                          "eoRUNSUM",
                                                          "eoCOUNT",
                                                          "eoMIN",
                                                          "eoMAX",
                                                          "eoAVG",
                                                          "eoSTDDEV",
                                                          "eoLIKE",
                                                          "eoIN",
                                                          "eoSUBIN",
                                                          "eoUPPER",
                                                          "eoLOWER",
                                                          "eoBETWEEN",
                                                          "eoNOTBETWEEN",
                                                          "eoNOTLIKE",
                                                          "eoNOTIN",
                                                          "eoNOTSUBIN",
                                                          "eoSUBSTRING",
                                                          "eoREPLACE",
                                                          "eoPOS",
                                                          "eoOCCURS",
                                                          "eoTRIMLEADING",
                                                          "eoTRIMTRAILING",
                                                          "eoTRIMBOTH",
                                                          "eoLENGTH",
                                                          "eoLEFT",
                                                          "eoRIGHT",
                                                          "eoREPEAT",
                                                          "eoCONCAT",
                                                          "eoCAST",
                                                          "eoEXTRACTYEAR",
                                                          "eoEXTRACTMONTH",
                                                          "eoEXTRACTWEEK",
                                                          "eoEXTRACTDAY",
                                                          "eoEXTRACTDAYOFWEEK",
                                                          "eoEXTRACTDAYOFYEAR",
                                                          "eoEXTRACTHOUR",
                                                          "eoEXTRACTMINUTE",
                                                          "eoEXTRACTSECOND",
                                                          "eoEXTRACTMSECOND",
                                                          "eoMSECSYEARS",
                                                          "eoMSECSDAYS",
                                                          "eoMSECSHOURS",
                                                          "eoMSECSMINS",
                                                          "eoMSECSSECS",
                                                          "eoMSECSMSECS",
                                                          "eoIF",
                                                          "eoCOALESCE",
                                                          "eoIFNULL",
                                                          "eoABS",
                                                          "eoROUND",
                                                          "eoMOD",
                                                          "eoACOS",
                                                          "eoASIN",
                                                          "eoATAN",
                                                          "eoATAN2",
                                                          "eoCEILING",
                                                          "eoCOS",
                                                          "eoCOT",
                                                          "eoDEGREES",
                                                          "eoEXP",
                                                          "eoFLOOR",
                                                          "eoLOG",
                                                          "eoLOG10",
                                                          "eoPI",
                                                          "eoPOWER",
                                                          "eoRADIANS",
                                                          "eoRAND",
                                                          "eoSIGN",
                                                          "eoSIN",
                                                          "eoSQRT",
                                                          "eoTAN",
                                                          "eoTRUNCATE",
                                                          "eoTEXTSEARCH",
                                                          "eoTEXTOCCURS",
                                                          "eoLASTAUTOINC",
                                                          "eoIDENTCURRENT",
                                                          "eoCUSTOMFUNC",
                                                          "eoCURDATE",
                                                          "eoCURTIME",
                                                          "eoCURTIMESTAMP",
                                                          "eoCURGUID",
                                                          "eoSUBEXISTS",
                                                          "eoNOTSUBEXISTS",
                                                          "eoNULLIF",
                                                          "eoCASE",
                                                          "eoCASEOPTION",
                                                          "eoCASERESULT"};

// Decides whether the value travels as a registered copy or in place, so a change here reaches all
// four parameter getters at once. A BLOB counts as long at every size, even 0. For a string one
// byte of DataSize is left out of the count: 513 gives 512 and stays in place, 514 gives 513 and
// is long.
bool IsLongParamValue(const TExpToken& Token) {
  return Token.DataType == VORLEX_TYPE_BLOB ||
         (Token.DataType == VORLEX_TYPE_ZSTRING && Token.DataSize - 1 > MaxParamStringLength);
}

}  // namespace

std::string ExpTokenTypeName(TExpTokenType Type) {
  // The name table ends at etFUNC, so a greater number gives an empty string instead of a read
  // past the end. A new kind needs both its name in the table and this bound moved.
  return Type <= etFUNC ? kTokenTypeNames[Type] : std::string();
}

std::string ExpOperatorName(TExpOperator Operator) {
  return Operator < ExpOperatorCount ? kOperatorNames[Operator] : std::string();
}

// A new node has its 1016 bytes although DataSize is still 0.
TExpToken::TExpToken() {
  ResizeValueBuffer(MinValueBufferSize);
}

// Linked nodes are not touched, so a whole tree has to be taken down by code that follows the
// links.
TExpToken::~TExpToken() {
  DeAllocMem(ValueData);
}

// The last argument of ResizeBuffer separates the exact sizes from the growing one. A buffer of
// 2000 bytes stays at 2000 when 1500 are asked for, but falls back to 1016 when 20 are, so a node
// that once held a long value does not keep that memory for a short one.
void TExpToken::ResizeValueBuffer(std::int32_t Size) {
  if (Size <= 0) {
    ResizeBuffer(0, ValueData, ValueBufferSize, true);
  } else if (Size <= MinValueBufferSize) {
    ResizeBuffer(MinValueBufferSize, ValueData, ValueBufferSize, true);
  } else {
    ResizeBuffer(Size, ValueData, ValueBufferSize, false);
  }
}

// An unchanged size skips the resize, so a new node given size 0 keeps its first 1016 bytes, while
// going from 20 to 0 frees the buffer. Set the size before taking ValueData for writing, since the
// resize may move the buffer.
void TExpToken::SetDataSize(std::int32_t Size) {
  if (Size != DataSize) {
    ResizeValueBuffer(Size);
    // Set after the resize, so that an exception from it would leave the old size in place.
    DataSize = Size;
  }
}

// Links are copied as pointers: afterwards both nodes name the same parent, children and
// arguments, and the caller has to relink one of them before the trees can be freed separately.
// LinkedToken, SourceLine, SourceColumn and Aid keep what this node had before.
void TExpToken::Copy(const TExpToken* Source) {
  if (Source == this) return;
  TokenText = Source->TokenText;
  TokenType = Source->TokenType;
  TokenOperator = Source->TokenOperator;
  OptimizeLevel = Source->OptimizeLevel;
  EstimatedCount = Source->EstimatedCount;
  EstimatedCost = Source->EstimatedCost;
  ChainDepth = Source->ChainDepth;
  FieldName = Source->FieldName;
  FieldNumber = Source->FieldNumber;
  TableName = Source->TableName;
  SourceTable = Source->SourceTable;
  OwnerQuery = Source->OwnerQuery;
  PartialLength = Source->PartialLength;
  CaseInsensitive = Source->CaseInsensitive;
  Reserved = Source->Reserved;
  // The value needs a copy of its own because each node frees its ValueData; sharing the pointer
  // would free one buffer twice.
  CopyValue(Source);
  ParentToken = Source->ParentToken;
  LeftToken = Source->LeftToken;
  RightToken = Source->RightToken;
  Arguments = Source->Arguments;
  PackLeftOffset = Source->PackLeftOffset;
  PackRightOffset = Source->PackRightOffset;
  PackArgumentsOffset = Source->PackArgumentsOffset;
  PackPosition = Source->PackPosition;
  UnpackPosition = Source->UnpackPosition;
}

void TExpToken::CopyValue(const TExpToken* Source) {
  // Copying a node onto itself would hand memcpy overlapping ranges, which it does not allow.
  if (Source == this) return;
  // The exact capacity of the source: grow, or shrink by freeing first.
  if (Source->ValueBufferSize != ValueBufferSize) {
    // The old bytes are about to be replaced, so nothing is lost by freeing first, and a source
    // without a buffer leaves this node without one too. After this block both capacities are
    // equal, which the memcpy below depends on.
    ResizeBuffer(0, ValueData, ValueBufferSize, true);
    ResizeBuffer(Source->ValueBufferSize, ValueData, ValueBufferSize, true);
  }
  // Copies the whole capacity and not DataSize bytes, so the length is right even where DataSize
  // is larger than the buffer. The test keeps memcpy away from the null pointers of empty buffers.
  if (ValueBufferSize > 0) std::memcpy(ValueData, Source->ValueData, ValueBufferSize);
  ValueIsNull = Source->ValueIsNull;
  ValueClipped = Source->ValueClipped;
  DataType = Source->DataType;
  SubType = Source->SubType;
  // Assigned directly, since SetDataSize could resize the buffer again by its own rule; with a
  // source of DataSize 0 and 1016 bytes it could free what was just copied.
  DataSize = Source->DataSize;
  Scale = Source->Scale;
}

// Tests two nodes on their own; a caller that compares trees has to walk children and arguments in
// step. TokenText, FieldNumber, the estimates and the table and query pointers play no part, so
// two nodes can match though their texts differ.
bool TExpToken::Compare(const TExpToken* Other) const {
  if (TokenType != Other->TokenType || TokenOperator != Other->TokenOperator) return false;
  if (!SameIdentifier(FieldName, Other->FieldName)) return false;
  // Table names follow the platform layer's file name comparison, not the identifier comparison
  // used for fields, so the two calls are not interchangeable.
  if (OSCompareFileNames(TableName, Other->TableName) != 0) return false;
  if (PartialLength != Other->PartialLength || CaseInsensitive != Other->CaseInsensitive ||
      Reserved != Other->Reserved || DataType != Other->DataType || SubType != Other->SubType ||
      DataSize != Other->DataSize || Scale != Other->Scale) {
    return false;
  }
  // Value bytes decide only for constants; in other kinds they are ignored, whatever the buffers
  // hold. DataSize is already known to be equal here, so one size serves both nodes.
  if (TokenType == etCONST) {
    if (ValueIsNull != Other->ValueIsNull) return false;
    if (DataSize > 0) {
      // A size beyond either buffer can only come from a node never given its value.
      if (DataSize > ValueBufferSize || DataSize > Other->ValueBufferSize) return false;
      if (std::memcmp(ValueData, Other->ValueData, DataSize) != 0) return false;
    }
  }
  return true;
}

// Null means either an index outside the list or a slot not filled yet; only the size of Arguments
// tells the two apart.
TExpToken* TExpToken::GetArgumentExpToken(int Index) const {
  if (Index < 0 || static_cast<std::size_t>(Index) >= Arguments.size()) return nullptr;
  return Arguments[Index];
}

// Arguments can be placed in any order: index 2 on an empty list gives two null slots and then
// Node. A node already at Index is replaced without being freed, and a negative Index changes
// nothing.
void TExpToken::SetArgumentExpToken(int Index, TExpToken* Node) {
  if (Index < 0) return;
  // The list grows before the link is stored, so if memory runs out Node is not yet reachable from
  // here and PlaceArgument can free it without leaving a dangling pointer.
  if (static_cast<std::size_t>(Index) >= Arguments.size()) Arguments.resize(Index + 1, nullptr);
  Arguments[Index] = Node;
}

// Has to agree with the other three getters: a string of DataSize 601 is announced as a memo BLOB
// of 8 bytes, and 8 bytes are what GetParamData then writes.
std::uint8_t TExpToken::GetParamDataType() const {
  return IsLongParamValue(*this) ? VORLEX_TYPE_BLOB : DataType;
}

std::uint8_t TExpToken::GetParamSubType() const {
  return IsLongParamValue(*this) ? VORLEX_SUBTYPE_MEMO : SubType;
}

std::int32_t TExpToken::GetParamDataSize() const {
  return IsLongParamValue(*this) ? ParamMemoSize : DataSize;
}

// Out needs room for GetParamDataSize bytes. ValueIsNull is not consulted, so a caller has to pass
// that state on by itself.
std::uint32_t TExpToken::GetParamData(void* Out) const {
  char* Target = static_cast<char*>(Out);
  if (IsLongParamValue(*this)) {
    // Leaves out the last byte of the stored size and keeps the result within the buffer: DataSize
    // 601 gives 600, DataSize 0 gives 0, and a size beyond the buffer is cut to its capacity.
    const std::uint32_t Length = static_cast<std::uint32_t>(
        std::max(0, std::min(DataSize > 0 ? DataSize - 1 : 0, ValueBufferSize)));
    // The explicit length keeps zero bytes inside the value. Without a buffer Length is 0, and the
    // empty literal takes the place of the null pointer.
    const std::uint32_t Id =
        RegisterParameterValue(std::string(ValueData == nullptr ? "" : ValueData, Length));
    // Both numbers go out low byte first on every host: a length of 600 becomes 88, 2, 0, 0 in
    // bytes 0 to 3, and the id follows in bytes 4 to 7.
    for (int i = 0; i < 4; ++i) {
      Target[i] = static_cast<char>((Length >> (8 * i)) & 0xFF);
      Target[4 + i] = static_cast<char>((Id >> (8 * i)) & 0xFF);
    }
    return Id;
  }
  // If DataSize exceeds the buffer, the rest of Out stays as the caller left it.
  if (DataSize > 0) std::memcpy(Target, ValueData, std::min(DataSize, ValueBufferSize));
  return 0;
}

}  // namespace vorlex
