// Update objects: what a dataset's UpdateObject property holds, an object
// that writes one changed record of the dataset to the database in a way
// of its own. TVORLEXSQLUpdateObject is one that does so with SQL text, one
// text for each kind of change. An update object serves one dataset at a
// time (TVORLEXDataSet::SetUpdateObject keeps both sides in step).
#pragma once

#include "platform/data/component.h"
#include "platform/data/data_types.h"

namespace vorlex {

class TStrings;
class TVORLEXDataSet;

class TVORLEXDataSetUpdateObject : public TComponent {
 public:
  using TComponent::TComponent;

  virtual TVORLEXDataSet* GetDataSet() const = 0;
  // Only records the dataset; TVORLEXDataSet::SetUpdateObject calls it.
  virtual void SetDataSet(TVORLEXDataSet* DataSet) = 0;
  // Writes the dataset's current change of that kind.
  virtual void Apply(TUpdateKind UpdateKind) = 0;
};

class TVORLEXSQLUpdateObject : public TVORLEXDataSetUpdateObject {
 public:
  using TVORLEXDataSetUpdateObject::TVORLEXDataSetUpdateObject;

  // The SQL text for an update kind.
  virtual TStrings& GetSQL(TUpdateKind UpdateKind) = 0;
};

}  // namespace vorlex
