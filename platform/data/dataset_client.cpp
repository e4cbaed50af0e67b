/*
 * Answers null whatever object it is given, looking nothing up.
 */
#include "platform/data/connection.h"

namespace vorlex {

TDataSet* DataSetOfClient(TObject*) {
  return nullptr;
}

}  // namespace vorlex
