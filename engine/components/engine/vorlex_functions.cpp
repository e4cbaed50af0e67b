/*
 * Holds the declarations of the host's own functions, each a name, a result type and a parameter
 * list, and turns them into the native records the engine reads. Parameters sit in a list owned by
 * a function, functions sit in a collection owned by the engine component, and changes look up
 * that chain to refuse work while the engine is active. Functions refer to one another by name: an
 * item resolves to the first function of its name and caches the pointer until the collection
 * updates. GetNativeBuffer is the last step, validating the declarations and allocating one
 * definition per item.
 */
#include "engine/components/engine/vorlex_functions.h"

#include <cstring>

#include "engine/components/engine/engine_field_type.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/engine/function_definition.h"
#include "engine/foundation/os/os_memory.h"
#include "platform/data/data_errors.h"
#include "platform/data/strings.h"

namespace vorlex {

namespace {

// The engine component a declaration belongs to, or the process's one when
// the declaration stands alone.
void CheckEngineInactive(const TVORLEXEngine* Owner) {
  const TVORLEXEngine* Component = Owner != nullptr ? Owner : Engine();
  // With neither an owner nor a process-wide component there is no engine to protect, so the
  // change is allowed.
  if (Component != nullptr) Component->CheckInactive();
}

// Zero stands for a field type without an engine counterpart; GetNativeBuffer relies on this to
// detect a missing or unusable type.
std::uint8_t NativeType(TFieldType Type) {
  const std::optional<TEngineFieldType> Found = FindEngineFieldType(Type);
  return Found ? Found->DataType : 0;
}

std::uint8_t NativeSubType(TFieldType Type) {
  const std::optional<TEngineFieldType> Found = FindEngineFieldType(Type);
  return Found ? Found->SubType : 0;
}

}  // namespace

// ---- TVORLEXFunctionParam ----

TVORLEXFunctionParam::TVORLEXFunctionParam(TVORLEXFunctionParams* Owner) : TCollectionItem(Owner) {}

void TVORLEXFunctionParam::SetDataType(TFieldType Value) {
  // An unchanged value returns before the engine check, so setting the same type again does not
  // raise on an active engine. Assign checks first and raises even then.
  if (Value == FDataType) return;
  auto* Owner = dynamic_cast<TVORLEXFunctionParams*>(Collection());
  CheckEngineInactive(Owner != nullptr ? Owner->EngineComponent() : nullptr);
  FDataType = Value;
  Changed(false);
}

void TVORLEXFunctionParam::Assign(const TPersistent* Source) {
  auto* Owner = dynamic_cast<TVORLEXFunctionParams*>(Collection());
  CheckEngineInactive(Owner != nullptr ? Owner->EngineComponent() : nullptr);
  if (const auto* Param = dynamic_cast<const TVORLEXFunctionParam*>(Source)) {
    FDataType = Param->FDataType;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(Source);
}

std::uint8_t TVORLEXFunctionParam::GetNativeDataType() const {
  return NativeType(FDataType);
}

std::uint8_t TVORLEXFunctionParam::GetNativeSubType() const {
  return NativeSubType(FDataType);
}

// ---- TVORLEXFunctionParams ----

TVORLEXFunctionParams::TVORLEXFunctionParams(TPersistent* Owner)
    : TCollection(ItemFactory<TVORLEXFunctionParam>()), FOwner(Owner) {}

// Climbs from the list to its function, then to the function collection and its owner. A gap
// anywhere on the way gives null, and CheckEngineInactive then falls back to the process's
// component.
TVORLEXEngine* TVORLEXFunctionParams::EngineComponent() const {
  const auto* Function = dynamic_cast<const TVORLEXFunction*>(FOwner);
  return Function != nullptr ? Function->EngineComponent() : nullptr;
}

TVORLEXFunctionParam* TVORLEXFunctionParams::GetItem(int Index) const {
  return static_cast<TVORLEXFunctionParam*>(Items(Index));
}

void TVORLEXFunctionParams::SetItem(int Index, const TVORLEXFunctionParam* Value) {
  GetItem(Index)->Assign(Value);
}

void TVORLEXFunctionParams::Assign(const TPersistent* Source) {
  CheckEngineInactive(EngineComponent());
  TCollection::Assign(Source);
}

// Hands the copy to the destination's Assign, so it is the destination's engine that has to be
// inactive, not the source's.
void TVORLEXFunctionParams::AssignTo(TPersistent* Dest) const {
  if (auto* Params = dynamic_cast<TVORLEXFunctionParams*>(Dest)) {
    Params->Assign(this);
    return;
  }
  TCollection::AssignTo(Dest);
}

TVORLEXFunctionParam* TVORLEXFunctionParams::CreateFunctionParam(TFieldType DataType) {
  CheckEngineInactive(EngineComponent());
  // Tested before Add, so a refused parameter leaves the list as it was. At MaxFunctionParams
  // entries the next call raises, naming the function if the list has one.
  if (Count() >= MaxFunctionParams) {
    const auto* Function = dynamic_cast<const TVORLEXFunction*>(FOwner);
    DatabaseErrorFmt(STooManyFunctionParams, {Function != nullptr ? Function->DisplayName() : ""});
  }
  auto* Param = static_cast<TVORLEXFunctionParam*>(Add());
  Param->SetDataType(DataType);
  return Param;
}

// Compares position by position, so the same types in another order are not equal.
bool TVORLEXFunctionParams::IsEqual(const TVORLEXFunctionParams& Other) const {
  if (Count() != Other.Count()) return false;
  for (int I = 0; I < Count(); ++I)
    if (!GetItem(I)->IsEqual(*Other.GetItem(I))) return false;
  return true;
}

// ---- TVORLEXFunction ----

TVORLEXFunction::TVORLEXFunction(TCollection* Collection)
    : TCollectionItem(Collection), FParams(std::make_unique<TVORLEXFunctionParams>(this)) {}

TVORLEXFunction::TVORLEXFunction(TVORLEXFunctions* Owner)
    : TVORLEXFunction(static_cast<TCollection*>(Owner)) {}

TVORLEXFunction::~TVORLEXFunction() = default;

TVORLEXEngine* TVORLEXFunction::EngineComponent() const {
  const auto* Owner = dynamic_cast<const TVORLEXFunctions*>(Collection());
  return Owner != nullptr ? Owner->EngineComponent() : nullptr;
}

void TVORLEXFunction::CheckInactive() const {
  CheckEngineInactive(EngineComponent());
}

// Finds the item that speaks for this name. With items "Calc" and "CALC", both resolve to the
// first, because the look-up ignores case and stops at the first match. An item without a name or
// outside a function collection stands for itself. The result is cached in FReference, which
// Update clears.
TVORLEXFunction* TVORLEXFunction::FunctionRef() {
  if (FReference != nullptr) return FReference;
  const auto* Owner = dynamic_cast<const TVORLEXFunctions*>(Collection());
  FReference = Owner != nullptr && !FName.empty() ? Owner->FunctionByName(FName) : this;
  return FReference;
}

const std::string& TVORLEXFunction::GetName() {
  return FunctionRef()->FName;
}

void TVORLEXFunction::SetName(const std::string& Value) {
  // The new name goes to the resolved item, which may be an earlier one with the same name, not
  // necessarily to this object.
  TVORLEXFunction* Target = FunctionRef();
  if (Value == Target->FName) return;
  CheckInactive();
  Target->FName = Value;
  Target->Changed(false);
}

TFieldType TVORLEXFunction::GetResultType() {
  return FunctionRef()->FResultType;
}

void TVORLEXFunction::SetResultType(TFieldType Value) {
  TVORLEXFunction* Target = FunctionRef();
  if (Value == Target->FResultType) return;
  CheckInactive();
  Target->FResultType = Value;
  Target->Changed(false);
}

void TVORLEXFunction::SetFunctionParamsList(const TVORLEXFunctionParams* Value) {
  CheckInactive();
  FParams->Assign(Value);
}

void TVORLEXFunction::Assign(const TPersistent* Source) {
  CheckInactive();
  if (const auto* Other = dynamic_cast<const TVORLEXFunction*>(Source)) {
    // The source's own values (its FunctionRef may only be read, not made).
    auto* From = const_cast<TVORLEXFunction*>(Other);
    // The result type is copied while the old name still decides which item FunctionRef yields;
    // once the new name is set, it could resolve to a different item.
    SetResultType(From->GetResultType());
    SetName(From->GetName());
    FParams->Assign(&From->Params());
    return;
  }
  TCollectionItem::Assign(Source);
}

// Names are compared exactly here, unlike in FindFunction, so "Calc" and "CALC" differ.
bool TVORLEXFunction::IsEqual(TVORLEXFunction& Other) {
  return GetName() == Other.GetName() && GetResultType() == Other.GetResultType();
}

std::string TVORLEXFunction::DisplayName() const {
  return FName.empty() ? TCollectionItem::DisplayName() : FName;
}

std::uint8_t TVORLEXFunction::GetNativeResultType() {
  return NativeType(GetResultType());
}

std::uint8_t TVORLEXFunction::GetNativeResultSubType() {
  return NativeSubType(GetResultType());
}

// ---- TVORLEXFunctions ----

TVORLEXFunctions::TVORLEXFunctions(TVORLEXEngine* Owner)
    : TCollection(ItemFactory<TVORLEXFunction>()), FOwner(Owner) {}

TPersistent* TVORLEXFunctions::GetOwner() const {
  return FOwner;
}

void TVORLEXFunctions::CheckInactive() const {
  CheckEngineInactive(FOwner);
}

// Drops the cached references of all items, since a rename, insertion or removal can change which
// item comes first under a name, and a pointer to a removed item would dangle.
void TVORLEXFunctions::Update(TCollectionItem* Item) {
  for (int I = 0; I < Count(); ++I) static_cast<TVORLEXFunction*>(Items(I))->FReference = nullptr;
  TCollection::Update(Item);
}

// Returns the resolved function, which need not be the item at Index: with "Calc" at 0 and "calc"
// at 1, GetItem(1) gives item 0.
TVORLEXFunction* TVORLEXFunctions::GetItem(int Index) const {
  return static_cast<TVORLEXFunction*>(Items(Index))->FunctionRef();
}

void TVORLEXFunctions::SetItem(int Index, const TVORLEXFunction* Value) {
  static_cast<TVORLEXFunction*>(Items(Index))->Assign(Value);
}

void TVORLEXFunctions::Assign(const TPersistent* Source) {
  CheckInactive();
  TCollection::Assign(Source);
}

void TVORLEXFunctions::AssignTo(TPersistent* Dest) const {
  if (auto* Functions = dynamic_cast<TVORLEXFunctions*>(Dest)) {
    Functions->Assign(this);
    return;
  }
  TCollection::AssignTo(Dest);
}

TVORLEXFunction* TVORLEXFunctions::CreateFunction(TFieldType ResultType, const std::string& Name) {
  CheckInactive();
  auto* Function = static_cast<TVORLEXFunction*>(Add());
  Function->SetName(Name);
  Function->SetResultType(ResultType);
  return Function;
}

bool TVORLEXFunctions::IsEqual(const TVORLEXFunctions& Other) const {
  if (Count() != Other.Count()) return false;
  for (int I = 0; I < Count(); ++I)
    if (!static_cast<TVORLEXFunction*>(Items(I))->IsEqual(
            *static_cast<TVORLEXFunction*>(Other.Items(I))))
      return false;
  return true;
}

TVORLEXFunction* TVORLEXFunctions::FindFunction(const std::string& Name) const {
  for (int I = 0; I < Count(); ++I) {
    auto* Function = static_cast<TVORLEXFunction*>(Items(I));
    // Reads FName directly. GetName would go through FunctionRef and FunctionByName back into this
    // search and never end.
    if (SameTextAscii(Function->FName, Name)) return Function;
  }
  return nullptr;
}

TVORLEXFunction* TVORLEXFunctions::FunctionByName(const std::string& Name) const {
  TVORLEXFunction* Function = FindFunction(Name);
  if (Function == nullptr) DatabaseErrorFmt(SFunctionNotFound, {Name}, FOwner);
  return Function;
}

// Fills Definitions from index 1, leaving slot 0 untouched, so the array must reach index High. On
// success the caller owns the allocated blocks and gets their number; on failure the blocks made
// so far are freed and the exception goes on.
std::uint16_t TVORLEXFunctions::GetNativeBuffer(TFunctionDefinition** Definitions, int High) const {
  if (Count() > High) DatabaseError(STooManyFunctions);
  int Written = 0;
  try {
    for (int I = 0; I < Count(); ++I) {
      TVORLEXFunction* Function = GetItem(I);
      const std::string Name = Function->GetName();
      const TVORLEXFunctionParams& Params = Function->Params();
      // Type and parameter count are checked before the allocation, so a failure here has no block
      // of its own to free. The count limit also keeps J below MaxFunctionParams in the loop
      // further down.
      if (Function->GetNativeResultType() == 0) DatabaseErrorFmt(SNoFunctionResultType, {Name});
      if (Params.Count() > MaxFunctionParams) DatabaseErrorFmt(STooManyFunctionParams, {Name});
      auto* Definition = static_cast<TFunctionDefinition*>(AllocMem(sizeof(TFunctionDefinition)));
      std::memset(Definition, 0, sizeof(TFunctionDefinition));
      Definitions[I + 1] = Definition;
      // Recorded as soon as the block is stored, because the steps that follow can still raise and
      // the handler frees just the slots up to Written.
      Written = I + 1;
      SetFunctionName(*Definition, Name);
      Definition->ResultType = Function->GetNativeResultType();
      Definition->ResultSubType = Function->GetNativeResultSubType();
      Definition->ParamCount = static_cast<std::uint8_t>(Params.Count());
      for (int J = 0; J < Params.Count(); ++J) {
        const TVORLEXFunctionParam* Param = Params.GetItem(J);
        if (Param->GetNativeDataType() == 0) DatabaseErrorFmt(SFunctionParamTypeMissing, {Name});
        Definition->ParamTypes[J] = {Param->GetNativeDataType(), Param->GetNativeSubType()};
      }
    }
  } catch (...) {
    // If the second of three functions has an untyped parameter, Written is 2 and slots 1 and 2
    // are freed. Their pointers stay in the array and must not be used after the exception.
    for (int Pos = 1; Pos <= Written; ++Pos) DeAllocMem(Definitions[Pos]);
    throw;
  }
  return static_cast<std::uint16_t>(Written);
}

}  // namespace vorlex
