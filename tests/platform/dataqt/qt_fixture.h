// The window tests' setting: one QApplication for the process (offscreen),
// the engine components started, a database component on a private
// directory holding the tables the forms show, datasets over their tables,
// and a top-level window the widgets under test live in.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/components/dataset/vorlex_dataset.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "platform/data/datasource.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

// The process's application object, made on first use.
void EnsureApplication();

// Types Text into Widget one key press at a time, any character included
// (QTest's key clicks know only ASCII).
void TypeText(QWidget* Widget, const QString& Text);

// A dataset over a cursor on one table of a database.
class TTableDataSet : public TVORLEXDataSet {
 public:
  TTableDataSet(TDataDirectory* Database, std::string TableName)
      : TVORLEXDataSet(nullptr), FDatabase(Database), FTableName(std::move(TableName)) {}
  ~TTableDataSet() override { Close(); }

 protected:
  TDataCursor* CreateHandle() override;
  void ImportTable() override {}
  void ExportTable() override {}
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}

 private:
  TDataDirectory* FDatabase;
  std::string FTableName;
};

class DataQtTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Runs one statement on the database; the rows it affected.
  std::int32_t Run(const std::string& Text);
  // An open dataset over a table, with a data source on it.
  struct TBound {
    std::unique_ptr<TTableDataSet> DataSet;
    std::unique_ptr<TDataSource> Source;
  };
  TBound Open(const std::string& TableName);
  // A field editor in the window, bound to a field of Bound.
  template <class TEditor, class... TArgs>
  TEditor* Editor(TBound& Bound, const std::string& FieldName, TArgs... Args) {
    auto* Made = new TEditor(Args..., Window.get());
    Made->SetDataSource(Bound.Source.get());
    Made->SetDataField(FieldName);
    return Made;
  }
  // The text of one field of the row whose first field equals Key, read by
  // a fresh dataset.
  std::string Stored(const std::string& TableName, std::int32_t Key, const std::string& FieldName);

  TempDir Directory;
  std::unique_ptr<TVORLEXDatabase> Database;
  std::unique_ptr<QWidget> Window;
};

}  // namespace vorlex::testing
