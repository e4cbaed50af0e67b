// TVORLEXFunctions: the host's declarations of its own functions for the
// engine's expressions and SQL, kept by the engine component as Functions.
// Each TVORLEXFunction names a function, its result type and, in its Params,
// the types of its parameters; when the engine is activated it asks for the
// declarations and GetNativeBuffer writes them as the engine's
// TFunctionDefinition records.
//
// Declarations change only while the engine is inactive: every changing
// operation raises "Cannot perform this operation when the engine is
// active" otherwise (setting a value equal to the current one does not
// check). Among items of one name (compared without regard to case) the
// first carries the name and result type: the others read and write through
// it (FunctionRef).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/data/collection.h"
#include "platform/data/data_types.h"

namespace vorlex {

class TVORLEXEngine;
class TVORLEXFunction;
class TVORLEXFunctions;
class TVORLEXFunctionParams;
struct TFunctionDefinition;

// Messages of the declarations (raised as EDatabaseError).
inline constexpr const char* SFunctionNotFound = "Function '%s' not found";
inline constexpr const char* SNoFunctionResultType = "No function result type for function '%s'";
inline constexpr const char* SFunctionParamTypeMissing =
    "Function parameter data type missing for function '%s'";
inline constexpr const char* STooManyFunctionParams = "Function '%s' has more than 64 parameters";
inline constexpr const char* STooManyFunctions = "More than 1023 functions are declared";

class TVORLEXFunctionParam : public TCollectionItem {
 public:
  explicit TVORLEXFunctionParam(TCollection* Collection) : TCollectionItem(Collection) {}
  explicit TVORLEXFunctionParam(TVORLEXFunctionParams* Owner);

  TFieldType GetDataType() const { return FDataType; }
  void SetDataType(TFieldType Value);
  void Assign(const TPersistent* Source) override;
  bool IsEqual(const TVORLEXFunctionParam& Other) const { return FDataType == Other.FDataType; }
  // The engine type and subtype; 0 when the type has none.
  std::uint8_t GetNativeDataType() const;
  std::uint8_t GetNativeSubType() const;

 private:
  TFieldType FDataType = ftUnknown;
};

class TVORLEXFunctionParams : public TCollection {
 public:
  explicit TVORLEXFunctionParams(TPersistent* Owner);

  TVORLEXFunctionParam* GetItem(int Index) const;
  void SetItem(int Index, const TVORLEXFunctionParam* Value);
  void Assign(const TPersistent* Source) override;
  // Raises STooManyFunctionParams when the function has 64 already.
  TVORLEXFunctionParam* CreateFunctionParam(TFieldType DataType);
  bool IsEqual(const TVORLEXFunctionParams& Other) const;
  // The engine component the declarations belong to, if any.
  TVORLEXEngine* EngineComponent() const;

 protected:
  TPersistent* GetOwner() const override { return FOwner; }
  void AssignTo(TPersistent* Dest) const override;

 private:
  TPersistent* FOwner;
};

class TVORLEXFunction : public TCollectionItem {
 public:
  explicit TVORLEXFunction(TCollection* Collection);
  explicit TVORLEXFunction(TVORLEXFunctions* Owner);
  ~TVORLEXFunction() override;

  // The item that carries this one's name and result type: the first item
  // of the collection with the same name, else this one; kept until the
  // collection changes.
  TVORLEXFunction* FunctionRef();
  const std::string& GetName();
  void SetName(const std::string& Value);
  TFieldType GetResultType();
  void SetResultType(TFieldType Value);
  TVORLEXFunctionParams& Params() const { return *FParams; }
  void SetFunctionParamsList(const TVORLEXFunctionParams* Value);
  void Assign(const TPersistent* Source) override;
  // Equal names (case-sensitive) and result types; parameters are not compared.
  bool IsEqual(TVORLEXFunction& Other);
  std::string DisplayName() const override;
  // The engine type and subtype of the result; 0 when the type has none.
  std::uint8_t GetNativeResultType();
  std::uint8_t GetNativeResultSubType();
  // The engine component the declaration belongs to, if any.
  TVORLEXEngine* EngineComponent() const;

 private:
  friend class TVORLEXFunctions;
  void CheckInactive() const;

  TVORLEXFunction* FReference = nullptr;
  std::string FName;
  TFieldType FResultType = ftUnknown;
  std::unique_ptr<TVORLEXFunctionParams> FParams;
};

class TVORLEXFunctions : public TCollection {
 public:
  explicit TVORLEXFunctions(TVORLEXEngine* Owner);

  TVORLEXEngine* EngineComponent() const { return FOwner; }
  // The item's FunctionRef.
  TVORLEXFunction* GetItem(int Index) const;
  void SetItem(int Index, const TVORLEXFunction* Value);
  void Assign(const TPersistent* Source) override;
  TVORLEXFunction* CreateFunction(TFieldType ResultType, const std::string& Name);
  bool IsEqual(const TVORLEXFunctions& Other) const;
  // The first item of that name without regard to case, or none.
  TVORLEXFunction* FindFunction(const std::string& Name) const;
  // FindFunction, else SFunctionNotFound.
  TVORLEXFunction* FunctionByName(const std::string& Name) const;
  // Writes one zero-filled, newly allocated record per item (in order, from
  // position 1 of Definitions, whose highest usable index is High) and
  // answers how many; the engine owns the records from then on. A failure
  // frees the records written so far and leaves their positions empty.
  std::uint16_t GetNativeBuffer(TFunctionDefinition** Definitions, int High) const;
  // Raises SEngineActive while the owning engine is active.
  void CheckInactive() const;

 protected:
  TPersistent* GetOwner() const override;
  void AssignTo(TPersistent* Dest) const override;
  void Update(TCollectionItem* Item) override;

 private:
  TVORLEXEngine* FOwner;
};

}  // namespace vorlex
