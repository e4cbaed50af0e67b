// The table component's own field and index definitions: beside what the
// library's TFieldDef and TIndexDef know they carry the engine's extras
// (default, minimum and maximum texts, description, character case, BLOB
// compression; descending fields and key compression). Also the field-size
// check and the decoding of an engine field definition into the library's
// terms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/components/engine/engine_field_type.h"
#include "platform/data/dataset.h"
#include "platform/data/defs.h"

namespace vorlex {

struct TFieldDefinition;

enum TFieldCharCase : std::uint8_t { fcNoChange, fcLowerCase, fcUpperCase };
enum TIndexCompression : std::uint8_t { icNone, icDuplicateByte, icTrailingByte, icFull };

// Raises "Invalid field size" unless Size suits the type (taken modulo 128).
void CheckFieldSize(TFieldType DataType, std::uint16_t Size);

// One engine field definition in the library's terms; ftUnknown for a type
// the datasets do not show.
struct TDecodedFieldDef {
  int FieldNo = 0;
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  bool Required = false;
  std::string DefaultValue, MinValue, MaxValue, Description;
  TFieldCharCase CharCase = fcNoChange;
  std::uint8_t Compression = 0;
};
TDecodedFieldDef DecodeFieldDefinition(const TFieldDefinition& Definition);

class TVORLEXFieldDefs;

class TVORLEXFieldDef : public TNamedItem {
 public:
  explicit TVORLEXFieldDef(TCollection* Owner);
  // Checks the size first, then stores every value.
  TVORLEXFieldDef(TVORLEXFieldDefs* Owner, const std::string& Name, TFieldType DataType, int Size,
                  bool Required, const std::string& DefaultValue, const std::string& MinValue,
                  const std::string& MaxValue, const std::string& Description,
                  TFieldCharCase CharCase, std::uint8_t Compression, int FieldNo);

  int FieldNo() const { return FFieldNo; }
  void SetFieldNo(int Value) { FFieldNo = Value; }
  TFieldType DataType() const { return FDataType; }
  // Also resets Size to the type's default.
  void SetDataType(TFieldType Value);
  int Size() const { return FSize; }
  // Stores, then checks a non-zero size of a typed definition.
  void SetSize(int Value);
  TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes Value);
  bool Required() const { return FAttributes.Contains(faRequired); }
  void SetRequired(bool Value);
  const std::string& DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(const std::string& Value) { FDefaultValue = Value; }
  const std::string& MinValue() const { return FMinValue; }
  void SetMinValue(const std::string& Value) { FMinValue = Value; }
  const std::string& MaxValue() const { return FMaxValue; }
  void SetMaxValue(const std::string& Value) { FMaxValue = Value; }
  const std::string& Description() const { return FDescription; }
  void SetDescription(const std::string& Value) { FDescription = Value; }
  TFieldCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TFieldCharCase Value) { FCharCase = Value; }
  std::uint8_t Compression() const { return FCompression; }
  void SetCompression(std::uint8_t Value) { FCompression = Value; }

  // The class the collection's dataset names for DataType; none otherwise.
  TFieldClass GetFieldClass() const;
  TField* CreateField(TComponent* Owner, TField* ParentField = nullptr,
                      const std::string& FieldName = std::string(), bool CheckName = true);
  TField* CreateFieldComponent(TComponent* Owner, TField* ParentField,
                               const std::string& FieldName);

  void Assign(const TPersistent* Source) override;

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  int FFieldNo = 0;
  int FSize = 0;
  TFieldType FDataType = ftUnknown;
  TFieldAttributes FAttributes;
  std::string FDefaultValue, FMinValue, FMaxValue, FDescription;
  TFieldCharCase FCharCase = fcNoChange;
  std::uint8_t FCompression = 0;
};

class TVORLEXFieldDefs : public TDefCollection {
 public:
  explicit TVORLEXFieldDefs(TDataSet* DataSet);

  TVORLEXFieldDef* AddFieldDef();
  TVORLEXFieldDef* InsertFieldDef(int Index);
  // "Field name missing" for an empty name.
  TVORLEXFieldDef* Add(const std::string& Name, TFieldType DataType, int Size = 0,
                       bool Required = false, const std::string& DefaultValue = {},
                       const std::string& MinValue = {}, const std::string& MaxValue = {},
                       const std::string& Description = {}, TFieldCharCase CharCase = fcNoChange,
                       std::uint8_t Compression = 0);
  TVORLEXFieldDef* Add(int FieldNo, const std::string& Name, TFieldType DataType, int Size = 0,
                       bool Required = false, const std::string& DefaultValue = {},
                       const std::string& MinValue = {}, const std::string& MaxValue = {},
                       const std::string& Description = {}, TFieldCharCase CharCase = fcNoChange,
                       std::uint8_t Compression = 0);
  // As Add, with the new item at Index.
  TVORLEXFieldDef* Insert(int Index, const std::string& Name, TFieldType DataType, int Size = 0,
                          bool Required = false, const std::string& DefaultValue = {},
                          const std::string& MinValue = {}, const std::string& MaxValue = {},
                          const std::string& Description = {}, TFieldCharCase CharCase = fcNoChange,
                          std::uint8_t Compression = 0);
  TVORLEXFieldDef* Insert(int Index, int FieldNo, const std::string& Name, TFieldType DataType,
                          int Size = 0, bool Required = false, const std::string& DefaultValue = {},
                          const std::string& MinValue = {}, const std::string& MaxValue = {},
                          const std::string& Description = {}, TFieldCharCase CharCase = fcNoChange,
                          std::uint8_t Compression = 0);
  // "Field '%s' not found".
  TVORLEXFieldDef* Find(std::string_view Name) const;
  TVORLEXFieldDef* Items(int Index) const;
  void SetItems(int Index, TVORLEXFieldDef* Value);
  // Updated through the dataset's library field definitions.
  void Update();
};

class TVORLEXIndexDef : public TNamedItem {
 public:
  explicit TVORLEXIndexDef(TCollection* Owner);
  TVORLEXIndexDef(TCollection* Owner, const std::string& Name, const std::string& Fields,
                  TIndexOptions Options, const std::string& DescFields,
                  TIndexCompression Compression);

  // Empty while ixExpression is set.
  std::string Fields() const;
  void SetFields(const std::string& Value);
  const std::string& DescFields() const { return FDescFields; }
  // A non-empty text adds ixDescending.
  void SetDescFields(const std::string& Value);
  TIndexOptions Options() const { return FOptions; }
  // With ixDescending and no DescFields, DescFields becomes Fields.
  void SetOptions(TIndexOptions Value);
  TIndexCompression Compression() const { return FCompression; }
  void SetCompression(TIndexCompression Value) { FCompression = Value; }
  // "<Primary>" for the unnamed primary index.
  std::string DisplayName() const override;

  void Assign(const TPersistent* Source) override;

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  std::string FFields, FDescFields;
  TIndexOptions FOptions;
  TIndexCompression FCompression = icNone;
};

class TVORLEXIndexDefs : public TDefCollection {
 public:
  explicit TVORLEXIndexDefs(TDataSet* DataSet);

  TVORLEXIndexDef* AddIndexDef();
  // "Duplicate index name '%s'".
  TVORLEXIndexDef* Add(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                       const std::string& DescFields = {}, TIndexCompression Compression = icNone);
  // "Index '%s' not found".
  TVORLEXIndexDef* Find(std::string_view Name) const;
  // As GetIndexForFields; none raises "No index for fields '%s'".
  TVORLEXIndexDef* FindIndexForFields(std::string_view Fields);
  // An exact field list first, else the first item starting with it at a
  // field boundary; descending and expression indexes never count, and with
  // CaseInsensitive only case-insensitive ones do.
  TVORLEXIndexDef* GetIndexForFields(std::string_view Fields, bool CaseInsensitive);
  TVORLEXIndexDef* Items(int Index) const;
  void SetItems(int Index, TVORLEXIndexDef* Value);
  void Update();
  // Fills the collection from the dataset (the dataset's index update).
  std::function<void()> OnUpdateDefs;
};

}  // namespace vorlex
