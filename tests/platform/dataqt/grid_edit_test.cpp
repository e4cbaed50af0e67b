// A grid and text editors bound to datasets over real tables, in a real
// window: rows in order, selection and scrolling in step with the dataset,
// edits through the editors posted and read back, AutoEdit honoured, and
// text crossing between Windows-1252 and Qt unchanged.
#include <QApplication>
#include <QTest>

#include "platform/data/field.h"
#include "platform/dataqt/db_edit.h"
#include "platform/dataqt/db_grid.h"
#include "platform/dataqt/db_lookup_combo.h"
#include "tests/platform/dataqt/qt_fixture.h"

namespace vorlex::testing {
namespace {

class GridEditTest : public DataQtTest {
 public:
  static constexpr int Rows = 8;

  void SetUp() override {
    DataQtTest::SetUp();
    Run("CREATE TABLE client (clientID INTEGER, clientname VARCHAR(40), "
        "contactname VARCHAR(40), notes MEMO, PRIMARY KEY (clientID))");
    // Out of key order, so the grid's order is the index's, not the insertion's.
    for (int Key : {5, 2, 8, 1, 7, 3, 6, 4})
      Run("INSERT INTO client VALUES (" + std::to_string(Key) + ", 'client " + std::to_string(Key) +
          "', 'contact " + std::to_string(Key) + "', 'notes " + std::to_string(Key) + "')");
  }

  static std::string Text(const QLineEdit& Edit) { return Edit.text().toStdString(); }
};

TEST_F(GridEditTest, TheGridShowsTheRowsInOrderAndFollowsTheDataSet) {
  TBound Client = Open("SELECT * FROM client");
  auto* Grid = new TDBGrid(Window.get());
  Grid->SetColumns({{"clientID", "ID"}, {"clientname", ""}});
  Grid->SetDataSource(Client.Source.get());
  Window->show();

  TDBGridModel& Model = Grid->Model();
  ASSERT_EQ(Model.rowCount(), Rows);
  for (int Row = 0; Row < Rows; ++Row) {
    EXPECT_EQ(Model.CellText(Row, 0), std::to_string(Row + 1));
    EXPECT_EQ(Model.CellText(Row, 1), "client " + std::to_string(Row + 1));
  }
  EXPECT_EQ(Model.headerData(0, Qt::Horizontal).toString(), "ID");
  EXPECT_EQ(Model.headerData(1, Qt::Horizontal).toString(), "clientname");
  EXPECT_EQ(Grid->currentIndex().row(), 0);

  // Selecting row 5 makes its record current.
  Grid->SelectRow(4);
  EXPECT_EQ(Client.DataSet->FieldByName("clientID")->AsInteger(), 5);
  // A click selects as well.
  QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {},
                    Grid->visualRect(Model.index(6, 1)).center());
  EXPECT_EQ(Client.DataSet->FieldByName("clientID")->AsInteger(), 7);

  // Scrolls by other means move the selection.
  Client.DataSet->First();
  EXPECT_EQ(Grid->currentIndex().row(), 0);
  Client.DataSet->Last();
  EXPECT_EQ(Grid->currentIndex().row(), Rows - 1);
  Client.DataSet->MoveBy(-3);
  EXPECT_EQ(Grid->currentIndex().row(), Rows - 4);
  EXPECT_EQ(Model.CurrentRow(), Rows - 4);

  // Closing empties the grid; opening fills it again.
  Client.DataSet->Close();
  EXPECT_EQ(Model.rowCount(), 0);
  Client.DataSet->Open();
  EXPECT_EQ(Model.rowCount(), Rows);
}

TEST_F(GridEditTest, AnEditThroughBoundEditorsIsPostedAndReadBack) {
  TBound Client = Open("SELECT * FROM client");
  auto* Grid = new TDBGrid(Window.get());
  Grid->SetColumns({{"clientID", "ID"}, {"clientname", "Name"}});
  Grid->SetDataSource(Client.Source.get());
  auto* Name = Editor<TDBEdit>(Client, "clientname");
  auto* Notes = Editor<TDBMemo>(Client, "notes");
  Window->show();

  Grid->SelectRow(2);
  EXPECT_EQ(Text(*Name), "client 3");
  EXPECT_EQ(Notes->Text(), "notes 3");

  // Typing starts the edit (AutoEdit).
  Name->selectAll();
  QTest::keyClicks(Name, "Acme Ltd");
  EXPECT_EQ(Client.DataSet->State(), dsEdit);
  Notes->selectAll();
  QTest::keyClicks(Notes, "first line");
  QTest::keyClick(Notes, Qt::Key_Return);
  QTest::keyClicks(Notes, "second");
  Client.DataSet->Post();
  EXPECT_EQ(Client.DataSet->State(), dsBrowse);
  // The grid shows the posted row where it was.
  EXPECT_EQ(Grid->Model().CellText(2, 1), "Acme Ltd");
  EXPECT_EQ(Grid->currentIndex().row(), 2);

  Client.DataSet->Close();
  Client.DataSet->Open();
  ASSERT_TRUE(Client.DataSet->Locate("clientID", Variant(3), {}));
  EXPECT_EQ(Text(*Name), "Acme Ltd");
  EXPECT_EQ(Notes->Text(), "first line\nsecond");
  EXPECT_EQ(Stored("client", 3, "clientname"), "Acme Ltd");

  // Escape drops a change not posted.
  QTest::keyClicks(Name, "X");
  QTest::keyClick(Name, Qt::Key_Escape);
  EXPECT_EQ(Text(*Name), "Acme Ltd");
  Client.DataSet->Cancel();
  EXPECT_EQ(Stored("client", 3, "clientname"), "Acme Ltd");
}

TEST_F(GridEditTest, ARowChangedThroughAnotherDataSetShowsAfterARefresh) {
  TBound Client = Open("SELECT * FROM client");
  auto* Grid = new TDBGrid(Window.get());
  Grid->SetColumns({{"clientID", "ID"}, {"clientname", "Name"}});
  Grid->SetDataSource(Client.Source.get());
  Window->show();
  Grid->SelectRow(5);

  TBound Other = Open("SELECT * FROM client");
  ASSERT_TRUE(Other.DataSet->Locate("clientID", Variant(2), {}));
  Other.DataSet->Edit();
  Other.DataSet->FieldByName("clientname")->SetAsString("renamed elsewhere");
  Other.DataSet->Post();
  Other.DataSet->Append();
  Other.DataSet->FieldByName("clientID")->SetAsInteger(9);
  Other.DataSet->FieldByName("clientname")->SetAsString("client 9");
  Other.DataSet->Post();

  Client.DataSet->Refresh();
  ASSERT_EQ(Grid->Model().rowCount(), Rows + 1);
  EXPECT_EQ(Grid->Model().CellText(1, 1), "renamed elsewhere");
  EXPECT_EQ(Grid->Model().CellText(Rows, 1), "client 9");
  // The current record stays current.
  EXPECT_EQ(Grid->currentIndex().row(), 5);
  EXPECT_EQ(Client.DataSet->FieldByName("clientID")->AsInteger(), 6);
}

TEST_F(GridEditTest, AutoEditDecidesWhetherTypingStartsAnEdit) {
  TBound Client = Open("SELECT * FROM client");
  auto* Name = Editor<TDBEdit>(Client, "clientname");
  auto* Notes = Editor<TDBMemo>(Client, "notes");
  Window->show();

  Client.Source->SetAutoEdit(false);
  QTest::keyClicks(Name, "zz");
  QTest::keyClick(Name, Qt::Key_Backspace);
  QTest::keyClicks(Notes, "zz");
  EXPECT_EQ(Client.DataSet->State(), dsBrowse);
  EXPECT_EQ(Text(*Name), "client 1");
  EXPECT_EQ(Notes->Text(), "notes 1");

  // Once the dataset edits, the keys go through without AutoEdit.
  Client.DataSet->Edit();
  Name->end(false);
  QTest::keyClicks(Name, "!");
  EXPECT_EQ(Text(*Name), "client 1!");
  Client.DataSet->Cancel();
  EXPECT_EQ(Text(*Name), "client 1");

  Client.Source->SetAutoEdit(true);
  Name->end(false);
  QTest::keyClicks(Name, "?");
  EXPECT_EQ(Client.DataSet->State(), dsEdit);
  EXPECT_EQ(Text(*Name), "client 1?");
  Client.DataSet->Cancel();

  // A read-only editor refuses even with AutoEdit.
  Name->SetReadOnly(true);
  QTest::keyClicks(Name, "zz");
  EXPECT_EQ(Client.DataSet->State(), dsBrowse);
  EXPECT_EQ(Text(*Name), "client 1");
  // So does a read-only field.
  Client.DataSet->FieldByName("notes")->SetReadOnly(true);
  QTest::keyClicks(Notes, "zz");
  EXPECT_EQ(Client.DataSet->State(), dsBrowse);
  EXPECT_EQ(Notes->Text(), "notes 1");
  // Outside an edit the editors' own menus cannot paste either.
  EXPECT_TRUE(Name->isReadOnly());
  EXPECT_TRUE(Notes->isReadOnly());
}

TEST_F(GridEditTest, TextCrossesBetweenWindows1252AndQtUnchanged) {
  TBound Client = Open("SELECT * FROM client");
  auto* Name = Editor<TDBEdit>(Client, "clientname");
  Window->show();

  Client.DataSet->Edit();
  Name->selectAll();
  TypeText(Name, QString::fromUtf8("Café 5€ 字"));
  Client.DataSet->Post();
  // Stored as Windows-1252 bytes; a character it lacks is "?".
  EXPECT_EQ(Stored("client", 1, "clientname"), "Caf\xE9 5\x80 ?");
  Client.DataSet->Close();
  Client.DataSet->Open();
  EXPECT_EQ(Name->text(), QString::fromUtf8("Café 5€ ?"));
}

TEST_F(GridEditTest, WidgetsDestroyedBeforeTheirSourceLeaveItQuietly) {
  TBound Client = Open("SELECT * FROM client");
  auto* Grid = new TDBGrid(Window.get());
  Grid->SetColumns({{"clientname", "Name"}});
  Grid->SetDataSource(Client.Source.get());
  auto* Name = Editor<TDBEdit>(Client, "clientname");
  auto* Combo = Editor<TDBLookupComboBox>(Client, "clientID");
  Combo->SetListSource(Client.Source.get());
  Combo->SetKeyField("clientID");
  Combo->SetListField("clientname");
  Window->show();
  EXPECT_EQ(Combo->Text(), "client 1");

  delete Grid;
  delete Name;
  delete Combo;
  Client.DataSet->Next();
  Client.DataSet->Edit();
  Client.DataSet->FieldByName("clientname")->SetAsString("still works");
  Client.DataSet->Post();
  EXPECT_EQ(Stored("client", 2, "clientname"), "still works");
}

}  // namespace
}  // namespace vorlex::testing
