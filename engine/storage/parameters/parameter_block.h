// TParameterBlock: a list of typed values in the engine's native form, as
// server procedures take and give them and as a remote statement's
// parameters travel. It holds one field definition per value and one value
// buffer; each value's slot lies at its definition's Offset: a null-flag byte
// (1 = a value is present) and PhysicalSize bytes of value. A BLOB or memo
// value's slot holds a 32-bit length and the 32-bit registry id of a copy of
// its bytes (parameter_values.h), never a pointer. The block owns the copies
// it registered (or was handed) and unregisters them when it is cleared or
// freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

// Most values a block holds.
inline constexpr std::uint16_t MaxParameterCount = 1023;
// Bytes of a BLOB or memo value after its null flag: length and registry id.
inline constexpr std::uint16_t ParameterBlobSize = 8;

class TParameterBlock {
 public:
  TParameterBlock() = default;
  ~TParameterBlock() { Clear(); }
  TParameterBlock(TParameterBlock&& Other) noexcept;
  TParameterBlock& operator=(TParameterBlock&& Other) noexcept;
  TParameterBlock(const TParameterBlock&) = delete;
  TParameterBlock& operator=(const TParameterBlock&) = delete;

  std::uint16_t Count() const { return static_cast<std::uint16_t>(FDefinitions.size()); }
  const std::vector<TFieldDefinition>& Definitions() const { return FDefinitions; }
  const TFieldDefinition& Definition(std::size_t Index) const { return FDefinitions.at(Index); }
  // The value buffer (empty when the block has no values).
  const std::vector<char>& Values() const { return FValues; }

  // Appends a value slot at the end of the buffer (the definition's Offset
  // is set there, a BLOB's PhysicalSize to 8) holding NULL; returns its
  // index. 11308 beyond MaxParameterCount values.
  std::size_t Add(TFieldDefinition Definition);
  // Stores Size bytes (at most the slot's PhysicalSize; the rest of the
  // slot becomes zero) and marks the value present.
  void SetValue(std::size_t Index, const void* Bytes, std::size_t Size);
  void SetNull(std::size_t Index);
  bool IsNull(std::size_t Index) const;
  // The PhysicalSize bytes after the null flag.
  const char* Value(std::size_t Index) const;
  // A BLOB or memo value: registers a copy of Bytes, owned by the block.
  void SetBlob(std::size_t Index, const std::string& Bytes);
  // The bytes of a BLOB or memo value; false when its id names no value.
  bool GetBlob(std::size_t Index, std::string& Bytes) const;

  // Takes definitions and a value buffer whose slots the caller has checked
  // to lie inside it (the unpacking of a received block).
  void Assign(std::vector<TFieldDefinition> Definitions, std::vector<char> Values);
  // Writes the BLOB slot of Index (length and id) for a copy the block
  // takes over.
  void AdoptBlob(std::size_t Index, std::uint32_t Length, std::uint32_t Id);
  // Unregisters the owned copies and empties the block.
  void Clear();

 private:
  char* Slot(std::size_t Index);
  const char* Slot(std::size_t Index) const;

  std::vector<TFieldDefinition> FDefinitions;
  std::vector<char> FValues;
  std::vector<std::uint32_t> FOwnedBlobs;
};

// Whether a definition's value is a BLOB or memo (held by registry id).
bool IsBlobParameter(const TFieldDefinition& Definition);
// Bytes of a definition's slot: the null flag and its value.
std::size_t ParameterSlotSize(const TFieldDefinition& Definition);

}  // namespace vorlex
