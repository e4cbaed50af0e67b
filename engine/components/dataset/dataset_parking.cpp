// Parking a dataset's range and filters while it works on another cursor
// (cached updates): the filter handles stay on their cursor untouched, the
// library's filter values are emptied without reaching the engine, and the
// key buffers are saved; restoring puts everything back and applies the
// range again.
#include "engine/components/dataset/vorlex_dataset.h"

namespace vorlex {

void TVORLEXDataSet::SaveRangeAndFilterData() {
  FParkedFilter = {.Filtered = Filtered(),
                   .InternalFiltered = FInternalFiltered,
                   .Text = Filter(),
                   .Options = FilterOptions(),
                   .ExpressionFilter = FExpressionFilter,
                   .CallbackFilter = FCallbackFilter,
                   .ExecutionTime = FFilterExecutionTime};
  FExpressionFilter = nullptr;
  FCallbackFilter = nullptr;
  FFilterExecutionTime = 0;
  FInternalFiltered = false;
  TDataSet::SetFiltered(false);
  TDataSet::SetFilterText(std::string());
  TDataSet::SetFilterOptions(TFilterOptions());
  SaveKeyBuffers();
}

void TVORLEXDataSet::ClearRangeAndFilterData() {
  SetFiltered(false);
  InternalSetFiltered(false);
  SetFilterText(std::string());
  SetFilterOptions(TFilterOptions());
  ResetCursorRange();
}

void TVORLEXDataSet::RestoreRangeAndFilterData() {
  FExpressionFilter = FParkedFilter.ExpressionFilter;
  FCallbackFilter = FParkedFilter.CallbackFilter;
  FInternalFiltered = FParkedFilter.InternalFiltered;
  FFilterExecutionTime = FParkedFilter.ExecutionTime;
  TDataSet::SetFilterText(FParkedFilter.Text);
  TDataSet::SetFilterOptions(FParkedFilter.Options);
  TDataSet::SetFiltered(FParkedFilter.Filtered);
  FParkedFilter = {};
  RestoreKeyBuffers();
  SetCursorRange();
}

}  // namespace vorlex
