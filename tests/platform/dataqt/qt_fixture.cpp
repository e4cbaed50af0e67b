/*
 * Builds and tears down the setting of a window test and gives short ways to run SQL, bind a live
 * query to a data source and read a stored value back. SetUp must open "Main" before a test makes
 * queries, since Query refers to it by name alone and returns the query still closed. Open hands
 * its query to the caller, while Run and Stored drop theirs on return.
 */
#include "tests/platform/dataqt/qt_fixture.h"

#include <QApplication>
#include <QKeyEvent>

#include "platform/data/field.h"

// The font configuration library keeps caches for the life of the process,
// which Qt never hands back.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace vorlex::testing {

// Qt refers to Argc and Argv for as long as the application lives, so they are static too; it is
// never deleted.
void EnsureApplication() {
  static int Argc = 1;
  static char Name[] = "vorlex_dataqt_test";
  static char* Argv[] = {Name, nullptr};
  static QApplication* App = new QApplication(Argc, Argv);
  (void)App;
}

void TypeText(QWidget* Widget, const QString& Text) {
  for (QChar Character : Text) {
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(Character));
    QApplication::sendEvent(Widget, &Press);
    QKeyEvent Release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(Character));
    QApplication::sendEvent(Widget, &Release);
  }
}

void DataQtTest::SetUp() {
  EnsureApplication();
  StartEngineComponents();
  Session()->SetPrivateDir(Directory.Path());
  Database = std::make_unique<TVORLEXDatabase>(nullptr);
  Database->SetDatabaseName("Main");
  Database->SetDirectory(Directory.Path());
  Database->Open();
  Window = std::make_unique<QWidget>();
  Window->resize(640, 480);
}

void DataQtTest::TearDown() {
  // The widgets go before the database; a test's own TBound locals are already gone by now.
  Window.reset();
  Database.reset();
  StopEngineComponents();
}

std::unique_ptr<TVORLEXQuery> DataQtTest::Query(const std::string& SQL, bool Live) {
  auto Made = std::make_unique<TVORLEXQuery>(nullptr);
  Made->SetDatabaseName("Main");
  Made->SetRequestLive(Live);
  Made->SetSQLText(SQL);
  return Made;
}

std::int32_t DataQtTest::Run(const std::string& SQL) {
  auto Made = Query(SQL);
  Made->ExecSQL();
  return Made->RowsAffected();
}

DataQtTest::TBound DataQtTest::Open(const std::string& SQL) {
  TBound Bound;
  Bound.DataSet = Query(SQL, true);
  Bound.DataSet->Open();
  Bound.Source = std::make_unique<TDataSource>(nullptr);
  Bound.Source->SetDataSet(Bound.DataSet.get());
  return Bound;
}

std::string DataQtTest::Stored(const std::string& Table, std::int32_t Key,
                               const std::string& Field) {
  auto Fresh = Query("SELECT * FROM " + Table);
  Fresh->Open();
  for (Fresh->First(); !Fresh->Eof(); Fresh->Next())
    if (Fresh->Fields()[0]->AsInteger() == Key) return Fresh->FieldByName(Field)->AsString();
  // Marks the test failed but goes on, as FAIL cannot be used in a function that returns a value;
  // the caller gets an empty text.
  ADD_FAILURE() << "no row " << Key << " in " << Table;
  return {};
}

}  // namespace vorlex::testing
