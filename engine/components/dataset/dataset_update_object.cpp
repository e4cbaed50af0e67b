// TVORLEXDataSet's update object and the library's provider hooks: how one
// change is applied by hand (OnUpdateRecord) and how its failure is
// reported (an update error carrying the engine's code).
#include "engine/components/dataset/vorlex_dataset.h"
#include "engine/components/dataset/vorlex_update_object.h"
#include "engine/foundation/errors/engine_error.h"
#include "platform/data/data_errors.h"

namespace vorlex {

void TVORLEXDataSet::SetUpdateObject(TVORLEXDataSetUpdateObject* Value) {
  if (Value == FUpdateObject) return;
  if (FUpdateObject != nullptr && FUpdateObject->GetDataSet() == this)
    FUpdateObject->SetDataSet(nullptr);
  FUpdateObject = Value;
  if (Value == nullptr) return;
  // An update object serves one dataset: its former one gives it up.
  TVORLEXDataSet* Former = Value->GetDataSet();
  if (Former != nullptr && Former != this) Former->SetUpdateObject(nullptr);
  Value->SetDataSet(this);
}

std::exception_ptr TVORLEXDataSet::PSGetUpdateException(std::exception_ptr E,
                                                        const EUpdateError* Previous) {
  const int PreviousCode = Previous != nullptr ? Previous->ErrorCode : 0;
  try {
    std::rethrow_exception(E);
  } catch (const EVORLEXEngineError& Engine) {
    return std::make_exception_ptr(
        EUpdateError(Engine.what(), std::string(), Engine.ErrorCode, PreviousCode, E));
  } catch (const std::exception& Other) {
    return std::make_exception_ptr(EUpdateError(Other.what(), std::string(), 0, PreviousCode, E));
  } catch (...) {
    return std::make_exception_ptr(
        EUpdateError("Unknown error", std::string(), 0, PreviousCode, E));
  }
}

void TVORLEXDataSet::PSReset() {
  if (FHandle) FHandle.Refresh();
}

bool TVORLEXDataSet::PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) {
  if (!OnUpdateRecord) return false;
  TUpdateAction Action = uaFail;
  OnUpdateRecord(Delta, UpdateKind, Action);
  return Action == uaApplied;
}

}  // namespace vorlex
