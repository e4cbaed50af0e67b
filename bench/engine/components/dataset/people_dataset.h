// TPeopleDataSet: the dataset the dataset benchmarks read the people rows
// through, over a people table opened in a given database (local or
// remote). The services a table offers (import, export, streams) do nothing:
// the benchmarks only read.
#pragma once

#include <string>

#include "engine/components/dataset/vorlex_dataset.h"
#include "tests/engine/components/dataset/people_table.h"

namespace vorlex::datasetbench {

class TPeopleDataSet : public TVORLEXDataSet {
 public:
  explicit TPeopleDataSet(TDataDirectory* Database)
      : TVORLEXDataSet(nullptr), FDatabase(Database) {}
  ~TPeopleDataSet() override { Close(); }
  using TDataSet::SetBufferCount;
  void ImportTable(const std::string&, char, bool, const TStrings*, const std::string&,
                   const std::string&, char) override {}
  void ExportTable(const std::string&, char, bool, const TStrings*, const std::string&,
                   const std::string&, char) override {}
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}

 protected:
  TDataCursor* CreateHandle() override { return testing::OpenPeople(FDatabase); }

 private:
  TDataDirectory* FDatabase;
};

}  // namespace vorlex::datasetbench
