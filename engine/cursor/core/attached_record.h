// A record object the component layer attaches to a cursor (the trigger
// record, the dataset record). The cursor owns what is attached and frees
// it when it closes.
#pragma once

namespace vorlex {

class TAttachedRecord {
 public:
  virtual ~TAttachedRecord() = default;
};

}  // namespace vorlex
