/*
 * Drives the project selection form over a real main window and checks what a choice changes
 * there. The first test opens it through the menu action, where it runs modally, and then builds
 * one directly to try the row's button. The second opens it with no projects stored. Both read the
 * outcome from the main window's project box and tag, since the form is closed by then.
 */
#include "app/forms/selection/select_project.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "tests/app/main/app_fixture.h"

namespace vorlex::testing {
namespace {

using SelectProjectTest = AppTest;

TEST_F(SelectProjectTest, ChoosingAProjectSelectsItInTheMainWindow) {
  Start();
  AddGardenProject();
  AddProject("Attic", 0, 1);     // no billing code
  AddProject("Old shed", 1, 2);  // not current
  // One hour on the fixture's fixed day, 2026-12-11, so once Garden is chosen the Today row reads
  // 1h 0m 0s and the list has one row.
  Exec(
      "INSERT INTO activity (projectID, activefrom, activeto, notes, perhour, totalhoursasdec, "
      "username) VALUES (1, '2026-12-11 09:00:00', '2026-12-11 10:00:00', 'x', 45, 1, 'ann')");
  Restart();
  TMain& Main = this->Main();
  ASSERT_EQ(Main.ProjectComboBox()->currentIndex(), -1);
  Main.TrayMenuPopup();
  ASSERT_TRUE(Main.SelectProject1()->isEnabled());

  bool Chosen = false;
  // A failed ASSERT in here leaves only the lambda, so Chosen, set last, tells the test whether
  // every step was reached.
  const auto Choose = [&] {
    auto* Form = dynamic_cast<TSelectProject*>(QApplication::activeModalWidget());
    ASSERT_NE(Form, nullptr);
    Main.TrayMenuPopup();  // no second selection meanwhile
    EXPECT_FALSE(Main.SelectProject1()->isEnabled());
    EXPECT_EQ(Form->windowTitle(), "Select project");
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
    QTableWidget* Grid = Form->ProjectGrid();
    EXPECT_TRUE(Grid->isColumnHidden(0));
    // Three projects are stored; Old shed, with status 2, is left out.
    ASSERT_EQ(Grid->rowCount(), 2);
    EXPECT_EQ(Grid->item(0, 0)->text(), "1");
    EXPECT_EQ(Grid->item(0, 1)->text(), "Garden");
    EXPECT_EQ(Grid->item(0, 2)->text(), "$45.00");
    EXPECT_EQ(Grid->item(1, 1)->text(), "Attic");
    EXPECT_EQ(Grid->item(1, 2)->text(), "$Zero");
    EXPECT_EQ(qobject_cast<QPushButton*>(Grid->cellWidget(0, 3))->text(), "...");
    QApplication::processEvents();
    const std::string Path =
        (std::filesystem::current_path() / "hourloom-select-project.png").string();
    EXPECT_TRUE(Form->grab().save(QString::fromStdString(Path), "PNG")) << Path;
    // visualRect gives viewport coordinates, so the clicks go to the viewport; column 1 is used
    // because column 0 is hidden.
    const QRect Cell = Grid->visualRect(Grid->model()->index(0, 1));
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Cell.center());
    QTest::mouseDClick(Grid->viewport(), Qt::LeftButton, {}, Cell.center());
    Chosen = true;
  };
  // Queued before the trigger, which blocks while the form is open; the form's own event loop then
  // runs this.
  QTimer::singleShot(0, [&] {
    Choose();
    // A failed step must not leave the test waiting on the form.
    if (QWidget* Form = QApplication::activeModalWidget()) Form->close();
  });
  Main.SelectProject1()->trigger();
  ASSERT_TRUE(Chosen);
  Main.TrayMenuPopup();
  EXPECT_TRUE(Main.SelectProject1()->isEnabled());
  // Selected as the project box selects it: details, rate, summary and list.
  EXPECT_EQ(Main.ProjectComboBox()->currentText(), "Garden");
  EXPECT_EQ(Main.ProjectTag(), 1);
  EXPECT_EQ(Main.HourlyRateLabel()->text(), "default per hour $45.00");
  EXPECT_EQ(Main.TimeLabel(0)->text(), "1h 0m 0s");
  EXPECT_EQ(Main.ActivityGrid()->RowCount(), 1);
  EXPECT_EQ(Main.TrayHint(), "Garden\nHourloom (in-active)");

  // The row's button chooses too.
  TSelectProject Form(Main);
  Form.show();
  // Row 1 is Attic, which has billing 0 and no activities, hence the $Zero rate and empty list
  // below.
  QTest::mouseClick(qobject_cast<QPushButton*>(Form.ProjectGrid()->cellWidget(1, 3)),
                    Qt::LeftButton);
  EXPECT_FALSE(Form.isVisible());
  EXPECT_EQ(Main.ProjectComboBox()->currentText(), "Attic");
  EXPECT_EQ(Main.HourlyRateLabel()->text(), "default per hour $Zero");
  EXPECT_EQ(Main.ActivityGrid()->RowCount(), 0);
}

TEST_F(SelectProjectTest, WithoutCurrentProjectsTheHeaderAloneShowsAndADoubleClickCloses) {
  Start();
  TMain& Main = this->Main();
  TSelectProject Form(Main);
  Form.show();
  EXPECT_EQ(Form.ProjectGrid()->rowCount(), 0);
  EXPECT_EQ(Form.ProjectGrid()->columnCount(), 4);
  // Called directly, as an empty grid has no cell to double-click; row 0 does not exist here.
  Form.ProjectGridDblClickCell(0, 1);
  EXPECT_FALSE(Form.isVisible());
  EXPECT_EQ(Main.ProjectComboBox()->currentIndex(), -1);
  EXPECT_EQ(Main.ProjectTag(), 0);
  EXPECT_TRUE(Dialogs.Messages.empty());
}

}  // namespace
}  // namespace vorlex::testing
