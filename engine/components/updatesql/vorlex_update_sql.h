// TVORLEXUpdateSQL: an update object that writes one changed record of its
// dataset with SQL text of the user's choosing, one text for each kind of
// change (ModifySQL, InsertSQL, DeleteSQL). Each text runs through a query
// made on first use and owned by the update object, bound to the dataset's
// database and session; its parameters take the record's values by name,
// a name starting with "OLD_" (in any case) the old value of the field
// named by the rest.
#pragma once

#include <array>
#include <memory>

#include "engine/components/dataset/vorlex_update_object.h"
#include "platform/data/strings.h"

namespace vorlex {

class TVORLEXQuery;

inline constexpr const char* SUpdateFailed = "Update failed";

class TVORLEXUpdateSQL : public TVORLEXSQLUpdateObject {
 public:
  explicit TVORLEXUpdateSQL(TComponent* Owner);
  // Leaves the dataset without update object when it is this one.
  ~TVORLEXUpdateSQL() override;

  TVORLEXDataSet* GetDataSet() const override { return FDataSet; }
  void SetDataSet(TVORLEXDataSet* DataSet) override { FDataSet = DataSet; }
  // SetParams, then ExecSQL.
  void Apply(TUpdateKind UpdateKind) override;
  TStrings& GetSQL(TUpdateKind UpdateKind) override;

  TStrings& GetSQLIndex(int Index);
  void SetSQL(TUpdateKind UpdateKind, const TStrings& Lines);
  void SetSQLIndex(int Index, const TStrings& Lines);
  TStrings& ModifySQL() { return GetSQL(ukModify); }
  TStrings& InsertSQL() { return GetSQL(ukInsert); }
  TStrings& DeleteSQL() { return GetSQL(ukDelete); }

  // The query of a kind, made on first use with the kind's text and the
  // dataset's database and session names.
  TVORLEXQuery& GetQuery(TUpdateKind UpdateKind);
  // Fills every parameter of the kind's query from the dataset's fields.
  void SetParams(TUpdateKind UpdateKind);
  // Prepares and runs the kind's query; SUpdateFailed unless exactly one
  // row changed.
  void ExecSQL(TUpdateKind UpdateKind);

 private:
  // A list changed: its query (when made) takes the text anew, with its
  // parameters made anew from it.
  void SQLChanged(TObject* Sender);

  std::array<std::unique_ptr<TStringList>, 3> FSQLText;
  // Owned as components of this one.
  std::array<TVORLEXQuery*, 3> FQueries{};
  TVORLEXDataSet* FDataSet = nullptr;
};

}  // namespace vorlex
