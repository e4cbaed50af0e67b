// TVORLEXDatabase::GetDataSet: the database's registered datasets as the
// database-bound datasets that register with it. It lives with that class.

#include "engine/components/query/vorlex_db_dataset.h"
#include "engine/components/session/vorlex_database.h"

namespace vorlex {

TVORLEXDBDataSet* TVORLEXDatabase::GetDataSet(int Index) const {
  return dynamic_cast<TVORLEXDBDataSet*>(TCustomConnection::GetDataSet(Index));
}

}  // namespace vorlex
