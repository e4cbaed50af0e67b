// Definitions of a dataset's structure: TFieldDefs (name, type, size,
// attributes and field number of each column the store has) and TIndexDefs
// (name, fields and options of each index). Both are TDefCollections: named
// items belonging to a dataset, kept up to date by the dataset on request
// (Update) and marked stale when they change.
#pragma once

#include <string>
#include <string_view>

#include "platform/data/collection.h"
#include "platform/data/data_types.h"
#include "platform/data/field.h"
#include "platform/data/strings.h"

namespace vorlex {

class TDataSet;
class TStrings;
class TDefCollection;

// The size a field definition takes when its type is set: the declared size
// of string, byte, BCD, GUID and array types, 0 for the others.
int DefaultFieldSize(TFieldType Type);

// The index among Defs (Count(), Items(I) with Options() and Fields()) whose
// fields are Fields, else the first that begins with them at a field
// boundary; descending and expression indexes never count, and with
// CaseInsensitive only case-insensitive ones do. Null when none fits. Shared
// by every index-definition collection.
template <class TDefs>
auto IndexDefForFields(const TDefs& Defs, std::string_view Fields, bool CaseInsensitive)
    -> decltype(Defs.Items(0)) {
  auto Eligible = [&](const auto* Def) {
    const TIndexOptions Options = Def->Options();
    if (Options.Contains(ixDescending) || Options.Contains(ixExpression)) return false;
    return !CaseInsensitive || Options.Contains(ixCaseInsensitive);
  };
  for (int I = 0; I < Defs.Count(); ++I) {
    auto* Def = Defs.Items(I);
    if (Eligible(Def) && SameTextAscii(Def->Fields(), Fields)) return Def;
  }
  for (int I = 0; I < Defs.Count(); ++I) {
    auto* Def = Defs.Items(I);
    const std::string Own = Def->Fields();
    if (!Eligible(Def) || Own.size() < Fields.size()) continue;
    if (!SameTextAscii(std::string_view(Own).substr(0, Fields.size()), Fields)) continue;
    if (Own.size() == Fields.size() || Own[Fields.size()] == ';') return Def;
  }
  return nullptr;
}

// A collection item with a name.
class TNamedItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  const std::string& Name() const { return FName; }
  virtual void SetName(const std::string& Value);
  // The name; the base's when there is none.
  std::string DisplayName() const override;

 private:
  std::string FName;
};

// The definitions of one dataset. Updated is true while they match the store.
class TDefCollection : public TOwnedCollection {
 public:
  TDefCollection(TDataSet* DataSet, TPersistent* Owner, TItemFactory Factory);

  TDataSet* DataSet() const { return FDataSet; }
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }
  // The item of that name ignoring case, or none.
  TNamedItem* Find(std::string_view Name) const;
  int IndexOf(std::string_view Name) const;
  void GetItemNames(TStrings& List) const;
  // Fired (outside the collection's own update) when an item or the
  // collection changes; the changes mark the collection stale.
  TNotifyEvent OnUpdate;

 protected:
  void Update(TCollectionItem* Item) override;
  // Runs the dataset's refresh of the definitions once while stale.
  void UpdateDefs(const std::function<void()>& Refresh);

 private:
  TDataSet* FDataSet;
  bool FUpdated = false;
  bool FInternalUpdate = false;
};

class TFieldDefs;

class TFieldDef : public TNamedItem {
 public:
  explicit TFieldDef(TCollection* Owner);
  // A complete definition; ftUnknown and sizes are not checked here.
  TFieldDef(TFieldDefs* Owner, const std::string& Name, TFieldType DataType, int Size,
            bool Required, int FieldNo);

  TFieldType DataType() const { return FDataType; }
  // Sets the type and the type's default size.
  void SetDataType(TFieldType Value);
  int Size() const { return FSize; }
  void SetSize(int Value);
  int Precision() const { return FPrecision; }
  void SetPrecision(int Value);
  TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes Value);
  bool Required() const { return FAttributes.Contains(faRequired); }
  void SetRequired(bool Value);
  int FieldNo() const { return FFieldNo; }
  void SetFieldNo(int Value) { FFieldNo = Value; }
  bool InternalCalcField() const { return FInternalCalcField; }
  void SetInternalCalcField(bool Value);
  // The field class of the dataset for DataType; none without dataset.
  virtual TFieldClass GetFieldClass() const;
  // Makes the field of this definition (FieldName, else the definition's
  // name) owned by Owner and joined to the dataset; "Field '%s' is of an
  // unknown type" without a field class.
  TField* CreateField(TComponent* Owner, TField* ParentField = nullptr,
                      const std::string& FieldName = std::string(), bool CheckName = true);

  void Assign(const TPersistent* Source) override;

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  TFieldType FDataType = ftUnknown;
  int FSize = 0;
  int FPrecision = 0;
  int FFieldNo = 0;
  TFieldAttributes FAttributes;
  bool FInternalCalcField = false;
};

class TFieldDefs : public TDefCollection {
 public:
  explicit TFieldDefs(TDataSet* DataSet);

  TFieldDef* AddFieldDef();
  // Adds a definition ("Field name missing" for an empty name); its field
  // number is its position + 1.
  TFieldDef* Add(const std::string& Name, TFieldType DataType, int Size = 0, bool Required = false);
  // "Field '%s' not found".
  TFieldDef* FindDef(std::string_view Name) const;
  TFieldDef* Items(int Index) const;
  // Lets the dataset read the definitions when they are stale.
  void Update();
  // Column definitions marked faHiddenCol still make fields.
  bool HiddenFields = false;
};

class TIndexDef : public TNamedItem {
 public:
  explicit TIndexDef(TCollection* Owner);
  TIndexDef(TCollection* Owner, const std::string& Name, const std::string& Fields,
            TIndexOptions Options);

  // The ";"-separated field names (empty for an expression index).
  const std::string& Fields() const { return FFields; }
  void SetFields(const std::string& Value);
  const std::string& DescFields() const { return FDescFields; }
  void SetDescFields(const std::string& Value);
  const std::string& CaseInsFields() const { return FCaseInsFields; }
  void SetCaseInsFields(const std::string& Value);
  const std::string& Expression() const { return FExpression; }
  void SetExpression(const std::string& Value);
  TIndexOptions Options() const { return FOptions; }
  void SetOptions(TIndexOptions Value);
  const std::string& Source() const { return FSource; }
  void SetSource(const std::string& Value) { FSource = Value; }

  void Assign(const TPersistent* Source) override;

 private:
  std::string FFields, FDescFields, FCaseInsFields, FExpression, FSource;
  TIndexOptions FOptions;
};

class TIndexDefs : public TDefCollection {
 public:
  explicit TIndexDefs(TDataSet* DataSet);

  TIndexDef* AddIndexDef();
  void Add(const std::string& Name, const std::string& Fields, TIndexOptions Options);
  // "Index '%s' not found".
  TIndexDef* FindDef(std::string_view Name) const;
  // The index whose fields are Fields, else the first that begins with them
  // at a field boundary; descending and expression indexes never count, and
  // with CaseInsensitive only case-insensitive ones do. None when none fits.
  TIndexDef* GetIndexForFields(std::string_view Fields, bool CaseInsensitive);
  // As GetIndexForFields; none raises "No index for fields '%s'".
  TIndexDef* FindIndexForFields(std::string_view Fields);
  TIndexDef* Items(int Index) const;
  // Lets the dataset read the definitions when they are stale.
  void Update();
};

}  // namespace vorlex
