// Reads every record of a dataset once, in its order, and comes back to the
// record that was current. Controls stay disabled meanwhile, so the other
// links hear one change when it ends; a walk started while another walk on
// the same dataset runs, or outside browse state (which would post or drop an
// edit), does nothing and answers false.
#pragma once

#include <functional>

namespace vorlex {

class TDataSet;

bool WalkDataSet(TDataSet& DataSet, const std::function<void()>& Visit);

}  // namespace vorlex
