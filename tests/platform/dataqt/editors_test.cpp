// The other field-bound editors over real tables: a lookup combo showing
// the list text of the stored key and writing the chosen key, a PNG pasted
// into the image editor stored byte for byte, a date edit and a spin box
// round-tripping their fields, and AutoEdit honoured by each.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "engine/foundation/literals/date_time_value.h"
#include "platform/data/field.h"
#include "platform/dataqt/db_date_spin.h"
#include "platform/dataqt/db_image.h"
#include "platform/dataqt/db_lookup_combo.h"
#include "tests/platform/dataqt/qt_fixture.h"

namespace vorlex::testing {
namespace {

class EditorsTest : public DataQtTest {
 public:
  void SetUp() override {
    DataQtTest::SetUp();
    Run("CREATE TABLE client (clientID INTEGER, clientname VARCHAR(40), "
        "contactname VARCHAR(40), PRIMARY KEY (clientID))");
    for (int Key = 1; Key <= 5; ++Key)
      Run("INSERT INTO client VALUES (" + std::to_string(Key) + ", 'client " + std::to_string(Key) +
          "', 'contact " + std::to_string(Key) + "')");
    Run("CREATE TABLE project (projectID INTEGER, title VARCHAR(40), clientID INTEGER, "
        "created TIMESTAMP, visits INTEGER, logo GRAPHIC, PRIMARY KEY (projectID))");
    Run("INSERT INTO project (projectID, title, clientID, visits) VALUES (1, 'Alpha', 3, 7)");
    Run("INSERT INTO project (projectID, title, clientID) VALUES (2, 'Beta', 42)");
  }

  // The project row with that key, read by a fresh dataset.
  static std::unique_ptr<TVORLEXQuery> StoredProject(int Key) {
    auto Fresh = Query("SELECT * FROM project");
    Fresh->Open();
    EXPECT_TRUE(Fresh->Locate("projectID", Variant(Key), {}));
    return Fresh;
  }

  static QByteArray Png(QColor Color) {
    QImage Image(5, 3, QImage::Format_ARGB32);
    Image.fill(Color);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "PNG");
    return Bytes;
  }
  static void PutOnClipboard(const QByteArray& Bytes) {
    auto* Data = new QMimeData;
    Data->setData("image/png", Bytes);
    QApplication::clipboard()->setMimeData(Data);
  }
};

TEST_F(EditorsTest, ALookupComboShowsTheListTextOfTheKeyAndWritesTheChosenKey) {
  TBound Client = Open("SELECT * FROM client");
  TBound Project = Open("SELECT * FROM project");
  auto* Combo = new TDBLookupComboBox(Window.get());
  Combo->SetListSource(Client.Source.get());
  Combo->SetKeyField("clientID");
  Combo->SetListField("clientname;contactname");
  Combo->SetDataSource(Project.Source.get());
  Combo->SetDataField("clientID");
  Window->show();

  EXPECT_EQ(Combo->Text(), "client 3");
  // The drop-down shows every list field; the key column stays hidden.
  EXPECT_EQ(Combo->model()->columnCount(), 3);
  EXPECT_EQ(Combo->model()->data(Combo->model()->index(3, 1)).toString(), "contact 4");
  // A key the list lacks shows nothing.
  Project.DataSet->Next();
  EXPECT_EQ(Combo->Text(), "");
  Project.DataSet->First();

  // Choosing a row from the keyboard writes its key (AutoEdit).
  QTest::keyClick(Combo, Qt::Key_Down);
  EXPECT_EQ(Project.DataSet->State(), dsEdit);
  EXPECT_EQ(Project.DataSet->FieldByName("clientID")->AsInteger(), 4);
  EXPECT_EQ(Combo->Text(), "client 4");
  ASSERT_TRUE(Combo->ChooseRow(0));
  Project.DataSet->Post();
  EXPECT_EQ(StoredProject(1)->FieldByName("clientID")->AsInteger(), 1);
  EXPECT_EQ(Combo->Text(), "client 1");

  // Without AutoEdit the choice is refused and nothing changes.
  Project.Source->SetAutoEdit(false);
  QTest::keyClick(Combo, Qt::Key_Down);
  EXPECT_FALSE(Combo->ChooseRow(4));
  EXPECT_EQ(Project.DataSet->State(), dsBrowse);
  EXPECT_EQ(Combo->Text(), "client 1");
  EXPECT_EQ(Project.DataSet->FieldByName("clientID")->AsInteger(), 1);

  // A change of the list shows at once.
  Client.DataSet->First();
  Client.DataSet->Edit();
  Client.DataSet->FieldByName("clientname")->SetAsString("first client");
  Client.DataSet->Post();
  EXPECT_EQ(Combo->Text(), "first client");
}

TEST_F(EditorsTest, APastedPngIsStoredByteForByteAndCutAndCopyWork) {
  TBound Project = Open("SELECT * FROM project");
  auto* Image = Editor<TDBImage>(Project, "logo");
  Window->show();
  EXPECT_TRUE(Image->Bytes().isEmpty());

  const QByteArray Red = Png(Qt::red);
  PutOnClipboard(Red);
  QTest::keyClick(Image, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Project.DataSet->State(), dsEdit);
  EXPECT_EQ(Image->Bytes(), Red);
  ASSERT_NE(Image->pixmap().toImage().size(), QSize());
  Project.DataSet->Post();
  const std::string Stored = StoredProject(1)->FieldByName("logo")->AsString();
  EXPECT_EQ(QByteArray::fromStdString(Stored), Red);

  // Copy puts the stored bytes on the clipboard.
  QApplication::clipboard()->clear();
  QTest::keyClick(Image, Qt::Key_C, Qt::ControlModifier);
  ASSERT_NE(QApplication::clipboard()->mimeData(), nullptr);
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data("image/png"), Red);

  // The context menu's Paste replaces the picture.
  const QByteArray Blue = Png(Qt::blue);
  PutOnClipboard(Blue);
  std::unique_ptr<QMenu> Menu(Image->CreateContextMenu());
  QAction* Paste = nullptr;
  for (QAction* Action : Menu->actions())
    if (Action->text() == "&Paste") Paste = Action;
  ASSERT_NE(Paste, nullptr);
  ASSERT_TRUE(Paste->isEnabled());
  Paste->trigger();
  Project.DataSet->Post();
  EXPECT_EQ(QByteArray::fromStdString(StoredProject(1)->FieldByName("logo")->AsString()), Blue);

  // Cut copies and clears.
  QTest::keyClick(Image, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data("image/png"), Blue);
  Project.DataSet->Post();
  EXPECT_TRUE(StoredProject(1)->FieldByName("logo")->IsNull());

  // Without AutoEdit a paste changes nothing.
  Project.Source->SetAutoEdit(false);
  QTest::keyClick(Image, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Project.DataSet->State(), dsBrowse);
  EXPECT_TRUE(Image->Bytes().isEmpty());
}

TEST_F(EditorsTest, ADateEditAndASpinBoxRoundTripTheirFields) {
  TBound Project = Open("SELECT * FROM project");
  TDateTime Created = 0;
  ASSERT_TRUE(TryEncodeDate(2024, 3, 5, Created));
  Created += 0.4375;  // 10:30
  Project.DataSet->Edit();
  Project.DataSet->FieldByName("created")->SetAsDateTime(Created);
  Project.DataSet->Post();

  auto* Date = Editor<TDBDateEdit>(Project, "created");
  auto* Visits = Editor<TDBSpinBox>(Project, "visits");
  Window->show();
  EXPECT_EQ(Date->date(), QDate(2024, 3, 5));
  EXPECT_EQ(Visits->value(), 7);

  // Without AutoEdit the keys are refused.
  Project.Source->SetAutoEdit(false);
  QTest::keyClick(Visits, Qt::Key_Up);
  QTest::keyClick(Date, Qt::Key_Up);
  EXPECT_EQ(Project.DataSet->State(), dsBrowse);
  EXPECT_EQ(Visits->value(), 7);
  EXPECT_EQ(Date->date(), QDate(2024, 3, 5));

  // With it a step starts the edit; the date keeps its time.
  Project.Source->SetAutoEdit(true);
  QTest::keyClick(Visits, Qt::Key_Up);
  EXPECT_EQ(Project.DataSet->State(), dsEdit);
  EXPECT_EQ(Visits->value(), 8);
  Date->setDate(QDate(2025, 1, 31));
  Project.DataSet->Post();
  auto Stored = StoredProject(1);
  EXPECT_EQ(Stored->FieldByName("visits")->AsInteger(), 8);
  TDateTime Expected = 0;
  ASSERT_TRUE(TryEncodeDate(2025, 1, 31, Expected));
  EXPECT_DOUBLE_EQ(Stored->FieldByName("created")->AsDateTime(), Expected + 0.4375);

  // A null date shows blank.
  Project.DataSet->Next();
  EXPECT_EQ(Date->text().trimmed(), "");
  EXPECT_EQ(Visits->value(), 0);
}

}  // namespace
}  // namespace vorlex::testing
