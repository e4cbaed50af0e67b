/*
 * Converts one field definition between its fixed-size image and TFieldDefinition. The two
 * functions mirror each other field by field through the same offsets, so a member added to one
 * must be added to the other or it is lost on the next rewrite. Values are taken over without
 * judgement; the caller provides a buffer of at least FieldDefinitionSize bytes.
 */
#include "engine/storage/datafile/field_definition.h"

#include <cstring>

#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

namespace O = FieldDefinitionOffset;

TFieldDefinition ReadFieldDefinition(const std::uint8_t* Image) {
  // The image size goes along with each text read, whereas numbers are read by offset alone.
  constexpr std::size_t N = FieldDefinitionSize;
  TFieldDefinition D;
  D.FieldNo = GetImageUInt16(Image, O::FieldNo);
  D.Name = GetImageText(Image, N, O::Name);
  D.Description = GetImageText(Image, N, O::Description);
  D.DataType = GetImageByte(Image, O::DataType);
  D.SubType = GetImageByte(Image, O::SubType);
  D.Size = GetImageUInt16(Image, O::Size);
  D.Decimals = GetImageByte(Image, O::Decimals);
  // Read as stored, but the header check and repair recompute both physical values before relying
  // on them.
  D.PhysicalSize = GetImageUInt16(Image, O::PhysicalSize);
  D.PhysicalDecimals = GetImageByte(Image, O::PhysicalDecimals);
  D.Offset = GetImageUInt16(Image, O::Offset);
  D.Required = GetImageByte(Image, O::Required);
  D.CharCase = GetImageByte(Image, O::CharCase);
  D.MinValue = GetImageText(Image, N, O::MinValue);
  D.MaxValue = GetImageText(Image, N, O::MaxValue);
  D.DefaultValue = GetImageText(Image, N, O::DefaultValue);
  D.Compression = GetImageByte(Image, O::Compression);
  // Kept although tables store no calculated fields, so that the header check can refuse a
  // definition with this mark and a repair can clear it.
  D.Calculated = GetImageByte(Image, O::Calculated);
  D.NoHash = GetImageByte(Image, O::NoHash);
  D.OriginName = GetImageText(Image, N, O::OriginName);
  D.SourceFieldNo = GetImageUInt16(Image, O::SourceFieldNo);
  D.Position = GetImageUInt16(Image, O::Position);
  D.OriginDatabase = GetImageText(Image, N, O::OriginDatabase);
  return D;
}

void WriteFieldDefinition(const TFieldDefinition& D, std::uint8_t* Image) {
  // Clears the whole image before any field is put in, so slots that are not written below hold
  // zeros instead of old buffer contents.
  std::memset(Image, 0, FieldDefinitionSize);
  PutImageUInt16(Image, O::FieldNo, D.FieldNo);
  // Names have their own length limit; the other texts share FieldTextLength.
  PutImageText(Image, O::Name, FieldNameLength, D.Name);
  PutImageText(Image, O::Description, FieldTextLength, D.Description);
  PutImageByte(Image, O::DataType, D.DataType);
  PutImageByte(Image, O::SubType, D.SubType);
  PutImageUInt16(Image, O::Size, D.Size);
  PutImageByte(Image, O::Decimals, D.Decimals);
  PutImageUInt16(Image, O::PhysicalSize, D.PhysicalSize);
  PutImageByte(Image, O::PhysicalDecimals, D.PhysicalDecimals);
  PutImageUInt16(Image, O::Offset, D.Offset);
  PutImageByte(Image, O::Required, D.Required);
  PutImageByte(Image, O::CharCase, D.CharCase);
  PutImageText(Image, O::MinValue, FieldTextLength, D.MinValue);
  PutImageText(Image, O::MaxValue, FieldTextLength, D.MaxValue);
  PutImageText(Image, O::DefaultValue, FieldTextLength, D.DefaultValue);
  PutImageByte(Image, O::Compression, D.Compression);
  PutImageByte(Image, O::Calculated, D.Calculated);
  // The expression tree is a run-time object of this process: its slot stays zero.
  PutImageByte(Image, O::NoHash, D.NoHash);
  PutImageText(Image, O::OriginName, FieldTextLength, D.OriginName);
  PutImageUInt16(Image, O::SourceFieldNo, D.SourceFieldNo);
  PutImageUInt16(Image, O::Position, D.Position);
  PutImageText(Image, O::OriginDatabase, FieldTextLength, D.OriginDatabase);
}

}  // namespace vorlex
