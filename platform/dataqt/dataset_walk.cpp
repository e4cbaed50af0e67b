#include "platform/dataqt/dataset_walk.h"

#include <set>

#include "platform/data/dataset.h"

namespace vorlex {

namespace {

// The datasets being walked; the change sent when controls come back
// reaches the other links of the same dataset, which must not walk again.
std::set<const TDataSet*>& Walking() {
  static std::set<const TDataSet*> Sets;
  return Sets;
}

}  // namespace

bool WalkDataSet(TDataSet& DataSet, const std::function<void()>& Visit) {
  if (DataSet.State() != dsBrowse || Walking().count(&DataSet) != 0) return false;
  Walking().insert(&DataSet);
  DataSet.DisableControls();
  try {
    const TBookmark Current = DataSet.GetBookmark();
    DataSet.First();
    while (!DataSet.Eof()) {
      Visit();
      DataSet.Next();
    }
    if (!Current.empty()) DataSet.GotoBookmark(Current);
  } catch (...) {
    DataSet.EnableControls();
    Walking().erase(&DataSet);
    throw;
  }
  DataSet.EnableControls();
  Walking().erase(&DataSet);
  return true;
}

}  // namespace vorlex
