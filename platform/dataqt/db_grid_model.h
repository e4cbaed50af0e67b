// A table model over a data link: one row per record of the source's
// dataset, one column per named field, for read-only grids and list boxes.
// Live results do not number their records, so the rows are kept as
// bookmarks with their display texts: the whole dataset is read once when
// it opens, changes or changes layout (controls disabled meanwhile), the
// current record's row is patched when that record changes, and the row of
// the current record follows every scroll. Changes that arrive while the
// dataset edits are patched into the current row and read whole when the
// dataset next changes in browse state (a post or a cancel).
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"

namespace vorlex {

class TDataSource;

// A column: the field it shows and its title (empty: the field's display name).
struct TDBGridColumn {
  std::string FieldName;
  std::string Title;
};

class TDBGridModel : public QAbstractTableModel {
 public:
  explicit TDBGridModel(QObject* Parent = nullptr);
  ~TDBGridModel() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* Value);
  const std::vector<TDBGridColumn>& Columns() const { return FColumns; }
  // Columns naming fields the dataset lacks stay empty.
  void SetColumns(std::vector<TDBGridColumn> Value);

  // The row of the dataset's current record; -1 when it has none (closed,
  // empty, or a record being inserted).
  int CurrentRow() const { return FCurrentRow; }
  // Makes the record of Row the dataset's current one (an edit in progress
  // is posted first, as any move does); an error goes to the exception
  // handler. Rows out of range are ignored.
  void GotoRow(int Row);
  // The text of a cell in the library's encoding ("" out of range).
  std::string CellText(int Row, int Column) const;

  // The current row changed (a scroll, a rebuild); and the rows were read anew.
  std::function<void(int Row)> OnCurrentRowChanged;
  std::function<void()> OnRebuilt;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

 private:
  class TLink;
  friend class TLink;
  struct TRow {
    TBookmark Bookmark;
    std::vector<QString> Texts;
  };

  void Rebuild();
  void PatchCurrent(TField* Field);
  void FollowCurrent();
  int RowOf(const TBookmark& Bookmark) const;
  // The text of a cell; none out of range.
  const QString* Cell(int Row, int Column) const;
  std::vector<QString> RowTexts() const;

  std::unique_ptr<TLink> FLink;
  std::vector<TDBGridColumn> FColumns;
  std::vector<TRow> FRows;
  int FCurrentRow = -1;
  bool FClosing = false;
};

}  // namespace vorlex
