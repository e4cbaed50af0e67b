// Parameters in the engine's native form: the parameter block that carries
// parameter values to a statement (and to custom functions and server
// procedures) and back. A block is a count, that many field definitions and
// one data buffer holding, at each definition's offset, a null-flag byte
// (1 = a value) and the value's stored bytes. A BLOB, a memo or a string
// over 512 characters travels as a 32-bit length and the 32-bit id of a
// registered copy of its bytes, never as a pointer; the block keeps the
// copies alive and releases them with itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sql/statement/statement_parameters.h"
#include "engine/storage/datafile/field_definition.h"
#include "platform/data/data_types.h"

namespace vorlex {

class TVORLEXParam;
class TVORLEXParams;

inline constexpr const char* STooManyParams =
    "Too many parameters: a statement takes at most 1023 parameters";
inline constexpr const char* SParamsTooLarge =
    "Parameter values too large: together they must take less than 65,536 bytes";
// Longest string sent in place; longer ones travel as memos.
inline constexpr std::size_t MaxInlineParamString = 512;
// Bytes of a BLOB value in a block: its length and its registry id.
inline constexpr std::uint16_t NativeBlobSize = 8;

// The engine type and subtype of a parameter type (0 for none).
std::uint8_t NativeDataType(TFieldType Type);
std::uint8_t NativeSubType(TFieldType Type);
// The parameter type of an engine type and subtype.
TFieldType FieldTypeOfNative(std::uint8_t DataType, std::uint8_t SubType);

// A built parameter block. It owns its definitions, its buffer and the
// registered BLOB copies, which it releases when destroyed or rebuilt.
class TNativeParamBlock {
 public:
  TNativeParamBlock() = default;
  ~TNativeParamBlock() { Release(); }
  TNativeParamBlock(const TNativeParamBlock&) = delete;
  TNativeParamBlock& operator=(const TNativeParamBlock&) = delete;

  // Frees the BLOB copies and empties the block.
  void Release();
  std::uint16_t Count() const { return static_cast<std::uint16_t>(FDefinitions.size()); }
  const std::vector<TFieldDefinition>& Definitions() const { return FDefinitions; }
  const std::vector<char>& Buffer() const { return FBuffer; }
  // The block as a statement binds it.
  TStatementParameters Parameters() const;

 private:
  friend void GetNativeBuffer(const TVORLEXParams& Params, TNativeParamBlock& Block);
  std::vector<TFieldDefinition> FDefinitions;
  std::vector<char> FBuffer;
  std::vector<std::uint32_t> FBlobIds;
};

// Builds the block of Params in their order (each item through ParamRef).
// Raises STooManyParams over 1023 parameters, SParamsTooLarge for a buffer
// of 65,536 bytes or more, SFieldUnknownType / SFieldUnsupportedType for a
// type without a native form and SNoLargeIntParams for a large integer. A
// failure leaves Block empty with every copy released.
void GetNativeBuffer(const TVORLEXParams& Params, TNativeParamBlock& Block);
// Replaces the items of Params by the parameters of a block.
void PutNativeBuffer(TVORLEXParams& Params, const TStatementParameters& Block);

// One parameter's native size and value (Value points after the null flag).
std::uint16_t GetNativeDataSize(const TVORLEXParam& Param);
void PutNativeData(TVORLEXParam& Param, const char* Value);

}  // namespace vorlex
