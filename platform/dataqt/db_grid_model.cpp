/*
 * Keeps a snapshot of the dataset, one bookmark and one set of display texts per record, and
 * serves the view's cells from it. The link turns dataset events into three updates: Rebuild reads
 * all records again, PatchCurrent refreshes the current record's texts, and FollowCurrent finds
 * its row. GotoRow works the other way and moves the dataset to a row's bookmark. FCurrentRow
 * holds the row last announced, or -1 for none.
 */
#include "platform/dataqt/db_grid_model.h"

#include <exception>

#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/data/prompts.h"
#include "platform/dataqt/dataset_walk.h"
#include "platform/dataqt/qt_text.h"

namespace vorlex {

class TDBGridModel::TLink : public TDataLink {
 public:
  explicit TLink(TDBGridModel& Model) : FModel(Model) {}

 protected:
  void ActiveChanged() override { FModel.Rebuild(); }
  void DataSetChanged() override { FModel.Rebuild(); }
  void LayoutChanged() override { FModel.Rebuild(); }
  void DataSetScrolled(int) override { FModel.FollowCurrent(); }
  void RecordChanged(TField* Field) override { FModel.PatchCurrent(Field); }

 private:
  TDBGridModel& FModel;
};

TDBGridModel::TDBGridModel(QObject* Parent)
    : QAbstractTableModel(Parent), FLink(std::make_unique<TLink>(*this)) {}

TDBGridModel::~TDBGridModel() {
  // The owner of the callbacks may be half destroyed already (a view deletes
  // its child model last): leaving the source tells no one.
  OnCurrentRowChanged = {};
  OnRebuilt = {};
  // Should leaving the source reach Rebuild through the link, the flag makes it return before it
  // resets a model under destruction.
  FClosing = true;
  FLink->SetDataSource(nullptr);
}

TDataSource* TDBGridModel::DataSource() const {
  return FLink->DataSource();
}

void TDBGridModel::SetDataSource(TDataSource* Value) {
  FLink->SetDataSource(Value);
  Rebuild();
}

void TDBGridModel::SetColumns(std::vector<TDBGridColumn> Value) {
  FColumns = std::move(Value);
  Rebuild();
}

// Reads the dataset's current record, so the caller must have positioned it and made sure there is
// a dataset. An unknown field gives an empty text, which keeps texts and columns at the same
// index.
std::vector<QString> TDBGridModel::RowTexts() const {
  std::vector<QString> Texts;
  TDataSet* DataSet = FLink->DataSet();
  for (const TDBGridColumn& Column : FColumns) {
    TField* Field = DataSet->FindField(Column.FieldName);
    Texts.push_back(Field == nullptr ? QString() : ToQString(Field->DisplayText()));
  }
  return Texts;
}

void TDBGridModel::Rebuild() {
  if (FClosing) return;
  TDataSet* DataSet = FLink->DataSet();
  if (FLink->Active() && DataSet != nullptr && DataSet->State() != dsBrowse) {
    // An edit or insert must not be moved away from; the rows are read
    // again when the dataset is back in browse state.
    PatchCurrent(nullptr);
    return;
  }
  // Rows are gathered aside, so the view keeps the old ones until the reset. With an inactive
  // dataset the list stays empty and the grid is cleared.
  std::vector<TRow> Rows;
  std::exception_ptr Error;
  if (FLink->Active() && DataSet != nullptr) {
    try {
      const bool Walked = WalkDataSet(*DataSet, [&] {
        Rows.push_back({DataSet->GetBookmark(), RowTexts()});
      });
      // No walk took place, for example because this call came from an event of a walk still
      // running on the dataset. The rows are left for that walk's own caller to replace.
      if (!Walked) return;
    } catch (...) {
      // The error is held back until the model has been reset to a consistent, empty state, and is
      // reported last.
      Error = std::current_exception();
      Rows.clear();
    }
  }
  beginResetModel();
  FRows = std::move(Rows);
  // Forgetting the old row makes FollowCurrent announce the current one again even if its number
  // is unchanged, since a reset drops the view's selection.
  FCurrentRow = -1;
  endResetModel();
  if (OnRebuilt) OnRebuilt();
  FollowCurrent();
  if (Error) HandleException(nullptr, Error);
}

// Looks for identical bookmarks first and asks the dataset only if none matches, because differing
// bookmarks may still compare as the same record. Callers must have checked that a dataset exists.
// Returns -1 when no row fits.
int TDBGridModel::RowOf(const TBookmark& Bookmark) const {
  if (Bookmark.empty()) return -1;
  for (std::size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].Bookmark == Bookmark) return static_cast<int>(I);
  TDataSet* DataSet = FLink->DataSet();
  for (std::size_t I = 0; I < FRows.size(); ++I)
    if (DataSet->CompareBookmarks(FRows[I].Bookmark, Bookmark) == 0) return static_cast<int>(I);
  return -1;
}

void TDBGridModel::FollowCurrent() {
  TDataSet* DataSet = FLink->DataSet();
  int Row = -1;
  if (FLink->Active() && DataSet != nullptr && !DataSet->IsEmpty())
    Row = RowOf(DataSet->GetBookmark());
  // Only a change is announced: going from row 2 to row 5 calls back once, and a second call at
  // row 5 does nothing.
  if (Row == FCurrentRow) return;
  FCurrentRow = Row;
  if (OnCurrentRowChanged) OnCurrentRowChanged(Row);
}

void TDBGridModel::PatchCurrent(TField*) {
  TDataSet* DataSet = FLink->DataSet();
  if (!FLink->Active() || DataSet == nullptr || DataSet->IsEmpty()) return;
  const int Row = RowOf(DataSet->GetBookmark());
  // A record being inserted may have no row yet, and without columns the last cell's index would
  // be invalid.
  if (Row < 0 || FColumns.empty()) return;
  FRows[static_cast<std::size_t>(Row)].Texts = RowTexts();
  emit dataChanged(index(Row, 0), index(Row, columnCount() - 1));
}

void TDBGridModel::GotoRow(int Row) {
  TDataSet* DataSet = FLink->DataSet();
  if (Row < 0 || Row >= rowCount() || DataSet == nullptr || !FLink->Active()) return;
  try {
    DataSet->GotoBookmark(FRows[static_cast<std::size_t>(Row)].Bookmark);
  } catch (...) {
    HandleException(nullptr, std::current_exception());
  }
  // Runs after a failed move too, so CurrentRow tells where the dataset really stands; the grid
  // compares it with the requested row to put its selection back.
  FollowCurrent();
}

const QString* TDBGridModel::Cell(int Row, int Column) const {
  // Rows read before a change of the columns are read again by the rebuild
  // that follows it; until then they may hold fewer texts.
  if (Row < 0 || Row >= rowCount() || Column < 0) return nullptr;
  const std::vector<QString>& Texts = FRows[static_cast<std::size_t>(Row)].Texts;
  return static_cast<std::size_t>(Column) < Texts.size() ? &Texts[static_cast<std::size_t>(Column)]
                                                         : nullptr;
}

std::string TDBGridModel::CellText(int Row, int Column) const {
  const QString* Text = Cell(Row, Column);
  return Text == nullptr ? std::string() : FromQString(*Text);
}

int TDBGridModel::rowCount(const QModelIndex& Parent) const {
  // A valid parent is a cell, and cells of a table have no children, so Qt expects 0 here and in
  // columnCount.
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TDBGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TDBGridModel::data(const QModelIndex& Index, int Role) const {
  const QString* Text =
      Index.isValid() && Role == Qt::DisplayRole ? Cell(Index.row(), Index.column()) : nullptr;
  // An invalid QVariant leaves fonts, colours and other roles to the view's defaults.
  return Text == nullptr ? QVariant() : QVariant(*Text);
}

QVariant TDBGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole) return {};
  if (Orientation == Qt::Vertical) return Section + 1;
  if (Section < 0 || Section >= columnCount()) return {};
  const TDBGridColumn& Column = FColumns[static_cast<std::size_t>(Section)];
  // The caption is the column's own title, else the field's display name, else the bare field
  // name, which also serves while there is no dataset.
  if (!Column.Title.empty()) return ToQString(Column.Title);
  TDataSet* DataSet = FLink->DataSet();
  TField* Field = DataSet == nullptr ? nullptr : DataSet->FindField(Column.FieldName);
  return ToQString(Field == nullptr ? Column.FieldName : Field->DisplayName());
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  // Without ItemIsEditable the cells stay read-only whatever edit triggers a view sets.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace vorlex
