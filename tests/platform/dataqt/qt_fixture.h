// The window tests' setting: one QApplication for the process (offscreen),
// the engine components started, a database component "Main" on a private
// directory holding the tables the forms show, live queries over them with
// data sources, and a top-level window the widgets under test live in.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/components/query/vorlex_query.h"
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

class DataQtTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Runs a statement or script on "Main"; the rows it affected.
  std::int32_t Run(const std::string& SQL);
  // An open live query on "Main" with a data source on it.
  struct TBound {
    std::unique_ptr<TVORLEXQuery> DataSet;
    std::unique_ptr<TDataSource> Source;
  };
  TBound Open(const std::string& SQL);
  // A new open query on "Main" (live when asked).
  static std::unique_ptr<TVORLEXQuery> Query(const std::string& SQL, bool Live = false);
  // The text of one field of the row of Table whose first field equals Key,
  // read by a fresh query.
  static std::string Stored(const std::string& Table, std::int32_t Key, const std::string& Field);

  // A field editor in the window, bound to a field of Bound.
  template <class TEditor, class... TArgs>
  TEditor* Editor(TBound& Bound, const std::string& FieldName, TArgs... Args) {
    auto* Made = new TEditor(Args..., Window.get());
    Made->SetDataSource(Bound.Source.get());
    Made->SetDataField(FieldName);
    return Made;
  }

  TempDir Directory;
  std::unique_ptr<TVORLEXDatabase> Database;
  std::unique_ptr<QWidget> Window;
};

}  // namespace vorlex::testing
