// A dataset whose records travel as a table stream (the table and query
// components). A parameter takes such a dataset's stream as its value and
// gives it back, without knowing the dataset classes, which are built on
// the parameters.
#pragma once

namespace vorlex {

class TStream;

class TTableStreamHolder {
 public:
  // Appends the stream's records to the dataset's table.
  virtual void LoadFromStream(TStream& Source) = 0;
  // The dataset's visible records as the whole content of Dest.
  virtual void SaveToStream(TStream& Dest) = 0;

 protected:
  ~TTableStreamHolder() = default;
};

}  // namespace vorlex
