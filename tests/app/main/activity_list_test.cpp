// The main window's activity list over a long history, as a new user meets
// it: switching to "All Activity", START and STOP while it is shown, the rows
// at the top, in the middle and at the end, a STOP's list against the list
// read anew, and the summary of a history that two projects share. The times
// of the steps go to the test's report (the activity view benchmark is where
// speed is measured).

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/data/data_module.h"
#include "app/main/activity_grid.h"
#include "app/main/html_widgets.h"
#include "engine/components/session/vorlex_database.h"
#include "tests/app/main/app_fixture.h"

namespace vorlex::testing {
namespace {

constexpr int Stored = 10000;
constexpr int PerDay = 10;
constexpr int AllActivity = 4;

// Activity I (0 newest) starts on the day I / 10 before 10 December 2026 at
// 8 + I % 10 o'clock and lasts 30 minutes; its notes by I % 4: none (a few
// an empty text), a line (a few after a NUL or 40 blanks), blanks and
// control characters only (a few longer, a few with NULs), two lines (a few
// a long text that starts with 70,000 blanks). Only classes 1 and 3 show
// the notes mark.
std::string DayOf(int I) {
  using namespace std::chrono;
  const year_month_day Date(sys_days(year(2026) / December / 10) - days(I / PerDay));
  char Text[16];
  std::snprintf(Text, sizeof Text, "%04d-%02u-%02u", static_cast<int>(Date.year()),
                static_cast<unsigned>(Date.month()), static_cast<unsigned>(Date.day()));
  return Text;
}
std::string HourOf(int I) {
  const int Hour = 8 + (PerDay - 1 - I % PerDay);
  return (Hour < 10 ? "0" : "") + std::to_string(Hour);
}
std::string FromOf(int I) {
  return DayOf(I) + " " + HourOf(I) + ":00:00";
}
std::string ToOf(int I) {
  return DayOf(I) + " " + HourOf(I) + ":30:00";
}
const std::string LongNotes = std::string(70000, ' ') + "\r\nend";
std::string NotesOf(int I) {
  switch (I % 4) {
    case 0:
      return {};
    case 1:
      if (I % 1000 == 1) return std::string(1, '\0') + "after a NUL";
      if (I % 1000 == 5) return std::string(40, ' ') + "x";
      return "Weeded the beds";
    case 2:
      if (I % 1000 == 2) return std::string(40, ' ') + "\r\n";
      if (I % 1000 == 6) return std::string("\0 \0\t", 4);
      return " \r\n\t ";
    default:
      return I % 1000 == 3 ? LongNotes : "Sowed\r\nthe seeds";
  }
}
// Whether activity I's notes are stored as an empty text rather than none.
bool EmptyNotes(int I) {
  return I % 1000 == 4;
}

double MillisecondsOf(const std::function<void()>& Step) {
  const auto Begin = std::chrono::steady_clock::now();
  Step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Begin)
      .count();
}

class ActivityListTest : public AppTest {
 protected:
  // The history stored in an order that is not the order of its starts, so
  // that the keys (IDs[I] of activity I) do not follow the list.
  void StoreHistory() {
    IDs.assign(Stored, 0);
    Program->DM().TallybookDatabase().StartTransaction();
    auto Query = ShortQuery(true, {"SELECT * FROM activity"});
    Query->Open();
    for (int K = 0; K < Stored; ++K) {
      const int I = static_cast<int>((static_cast<long long>(K) * 7919) % Stored);
      IDs[static_cast<std::size_t>(I)] = K + 1;
      Query->Insert();
      Query->FieldByName("projectID")->SetAsInteger(1);
      Query->FieldByName("activefrom")->SetAsString(FromOf(I));
      Query->FieldByName("activeto")->SetAsString(ToOf(I));
      if (!NotesOf(I).empty() || EmptyNotes(I))
        Query->FieldByName("notes")->SetAsString(NotesOf(I));
      Query->FieldByName("perhour")->SetAsCurrency(450000);
      Query->FieldByName("totalhoursasdec")->SetAsFloat(0.5);
      Query->FieldByName("username")->SetAsString("tester");
      Query->Post();
    }
    Query->Close();
    Program->DM().TallybookDatabase().Commit();
  }

  void ChooseGarden() {
    Main().resize(900, 600);
    Main().show();
    Main().ProjectComboBox()->setFocus();
    QTest::keyClick(Main().ProjectComboBox(), Qt::Key_Down);
    QApplication::processEvents();
  }
  void ClickPeriod(int Item) {
    QTest::mouseClick(Main().ActivityRadioGroup()->button(Item), Qt::LeftButton);
    QApplication::processEvents();
  }
  void PressStartStop() {
    QTest::mouseClick(Main().StartBtn(), Qt::LeftButton);
    QApplication::processEvents();
  }
  void Report(const char* Step, double Milliseconds) {
    RecordProperty(Step, std::to_string(static_cast<long long>(Milliseconds)));
    std::printf("[ timing   ] %s: %.1f ms\n", Step, Milliseconds);
  }

  // Every row's texts, joined, as the grid shows them.
  std::vector<std::string> Shown() {
    std::vector<std::string> Rows;
    const TActivityGrid& Grid = *Main().ActivityGrid();
    for (int Row = 0; Row < Grid.RowCount(); ++Row) {
      std::string Text;
      for (int Col = 0; Col < TActivityListModel::colCount; ++Col)
        Text += Grid.CellText(Row, Col).toStdString() + "|";
      Rows.push_back(Text);
    }
    return Rows;
  }
  // The row of activity I as the list shows it.
  std::string ExpectedRow(int I) const {
    return std::to_string(IDs[static_cast<std::size_t>(I)]) + "|" + FromOf(I) + "|" + ToOf(I) +
           "|" + (I % 4 == 1 || I % 4 == 3 ? "..." : "") + "|";
  }
  // The summary's twelve labels, and as the window sums them from scratch.
  std::vector<QString> Summary() {
    std::vector<QString> Labels;
    for (int Row = 0; Row < 6; ++Row) {
      Labels.push_back(Main().TimeLabel(Row)->text());
      Labels.push_back(Main().AmountLabel(Row)->text());
    }
    return Labels;
  }
  std::vector<QString> SumAnew() {
    Main().GetProjectSummary(std::to_string(Main().ProjectTag()));
    return Summary();
  }
  // The list as the window reads it from scratch now.
  std::vector<std::string> ReadAnew() {
    Main().ActivityRadioGroupClick();
    return Shown();
  }

  std::vector<int> IDs;
};

TEST_F(ActivityListTest, AllActivityListsALongHistoryAndStopAndStartKeepItRight) {
  Start();
  AddGardenProject();
  StoreHistory();
  Restart();
  ChooseGarden();
  TActivityGrid& Grid = *Main().ActivityGrid();
  EXPECT_EQ(Grid.RowCount(), 0);  // nothing today

  Report("switch_to_all_activity_ms", MillisecondsOf([&] { ClickPeriod(AllActivity); }));
  ASSERT_EQ(Grid.RowCount(), Stored);
  EXPECT_TRUE(Grid.isColumnHidden(TActivityListModel::colID));
  for (int I : {0, 1, 2, 3, Stored / 2 - 1, Stored / 2, Stored / 2 + 3, Stored - 2, Stored - 1})
    EXPECT_EQ(Shown()[static_cast<std::size_t>(I)], ExpectedRow(I)) << I;
  // The newest is current and its notes (none) are shown.
  EXPECT_EQ(Grid.CurrentRow(), 0);
  EXPECT_EQ(Main().ActivityMemo()->toPlainText(), "");

  // Rows chosen far down show their notes whole; the long text is not cut.
  ClickListRow(Grid, Stored / 2 + 3);
  EXPECT_EQ(Grid.CurrentRow(), Stored / 2 + 3);
  EXPECT_EQ(Main().ActivityMemo()->toPlainText(),
            QString::fromStdString(std::string(70000, ' ') + "\nend"));
  ClickListRow(Grid, Stored - 3);
  EXPECT_EQ(Main().ActivityMemo()->toPlainText(), "Weeded the beds");

  const std::vector<std::string> BeforeStart = Shown();
  Report("start_ms", MillisecondsOf([&] { PressStartStop(); }));
  ASSERT_EQ(Main().Timing(), 1);
  EXPECT_FALSE(Grid.isEnabled());
  EXPECT_EQ(Shown(), BeforeStart);
  Main().ActivityMemo()->setPlainText("Planted the bulbs\nin rows");
  SetNow(At(2026, 12, 11, 14, 35, 9));
  Report("stop_ms", MillisecondsOf([&] { PressStartStop(); }));
  ASSERT_EQ(Main().Timing(), 0);
  EXPECT_TRUE(Grid.isEnabled());

  // The new activity heads the list, the rest follow as before.
  ASSERT_EQ(Grid.RowCount(), Stored + 1);
  const std::vector<std::string> AfterStop = Shown();
  EXPECT_EQ(AfterStop[0],
            std::to_string(Stored + 1) + "|2026-12-11 13:05:09|2026-12-11 14:35:09|...|");
  EXPECT_EQ(AfterStop[1], ExpectedRow(0));
  EXPECT_EQ(AfterStop[Stored / 2 + 1], ExpectedRow(Stored / 2));
  EXPECT_EQ(AfterStop[Stored], ExpectedRow(Stored - 1));
  EXPECT_EQ(Grid.CurrentRow(), 0);
  EXPECT_EQ(Main().ActivityMemo()->toPlainText(), "Planted the bulbs\nin rows");
  const std::string Screen =
      (std::filesystem::current_path() / "hourloom-all-activity.png").string();
  EXPECT_TRUE(Main().grab().save(QString::fromStdString(Screen), "PNG")) << Screen;
  EXPECT_EQ(Main().TimeLabel(0)->text(), "1h 30m 0s");
  EXPECT_EQ(Main().AmountLabel(0)->text(), "$67.50");
  EXPECT_EQ(Summary(), SumAnew());
  EXPECT_EQ(AfterStop, ReadAnew());
}

// Every row of "All Activity" and "This Year", from the (empty) "Today",
// in the order of their starts, newest first, each with the notes mark its
// stored notes call for, as worked out here from the history itself.
TEST_F(ActivityListTest, AllActivityAndTheYearListEveryRowInOrderWithItsNotesMark) {
  Start();
  AddGardenProject();
  StoreHistory();
  Restart();
  ChooseGarden();
  constexpr int Year = 3;
  std::vector<std::string> All, ThisYear;
  for (int I = 0; I < Stored; ++I) {
    All.push_back(ExpectedRow(I));
    if (DayOf(I).starts_with("2026")) ThisYear.push_back(ExpectedRow(I));
  }
  ASSERT_GT(ThisYear.size(), 3000u);
  ASSERT_LT(ThisYear.size(), All.size());
  for (const int Period : {AllActivity, Year, AllActivity}) {
    ClickPeriod(0);
    EXPECT_EQ(Main().ActivityGrid()->RowCount(), 0) << "today";
    Report(Period == Year ? "switch_to_year_ms" : "switch_to_all_activity_ms",
           MillisecondsOf([&] { ClickPeriod(Period); }));
    const std::vector<std::string> Rows = Shown();
    const std::vector<std::string>& Expected = Period == Year ? ThisYear : All;
    EXPECT_EQ(Rows.size(), Expected.size()) << Period;
    // Row by row, so that a difference names its row.
    for (std::size_t Row = 0; Row < std::min(Rows.size(), Expected.size()); ++Row)
      if (Rows[Row] != Expected[Row]) {
        ADD_FAILURE() << "row " << Row << ": " << Rows[Row] << " for " << Expected[Row];
        break;
      }
  }
}

// A STOP shows the list a reread shows, whatever changed while timing.
TEST_F(ActivityListTest, AfterStopTheListIsTheOneAReadShows) {
  Start();
  AddGardenProject();
  Exec(
      "INSERT INTO activity (projectID, activefrom, activeto, notes, totalhoursasdec, perhour) "
      "VALUES (1, '2026-12-11 09:00:00', '2026-12-11 10:00:00', 'morning', 1.0, 45)");
  Exec(
      "INSERT INTO activity (projectID, activefrom, activeto, totalhoursasdec, perhour) VALUES "
      "(1, '2026-12-11 13:05:09', '2026-12-11 13:30:00', 0.4, 45)");
  Restart();
  ChooseGarden();
  TActivityGrid& Grid = *Main().ActivityGrid();
  ASSERT_EQ(Grid.RowCount(), 2);

  struct TCase {
    const char* Name;
    int Period;
    // START at Start, the list read again (as another form does) at Reread
    // when given, STOP at Stop.
    std::chrono::system_clock::time_point Start, Reread, Stop;
    bool Answer;
    int Rows;
  } Cases[] = {
      // Same start as a listed activity: after it, as the newest key.
      {"same start", 0, At(2026, 12, 11, 13, 5, 9), {}, At(2026, 12, 11, 14, 0, 0), true, 3},
      {"answered no", 0, At(2026, 12, 11, 14, 0, 0), {}, At(2026, 12, 11, 14, 0, 30), false, 3},
      // Over midnight: "Today" is the next day, whose list is empty.
      {"past midnight", 0, At(2026, 12, 11, 23, 30, 0), {}, At(2026, 12, 12, 0, 30, 0), true, 0},
      // Read after midnight, stopped later: started yesterday, so not listed.
      {"read after midnight", 0, At(2026, 12, 12, 23, 50, 0), At(2026, 12, 13, 0, 10, 0),
       At(2026, 12, 13, 0, 30, 0), true, 0},
      {"this week", 1, At(2026, 12, 13, 8, 0, 0), {}, At(2026, 12, 13, 9, 0, 0), true, 6},
  };
  for (const TCase& Case : Cases) {
    SetNow(Case.Start);
    if (Main().ActivityRadioGroup()->checkedId() != Case.Period) ClickPeriod(Case.Period);
    PressStartStop();
    Main().ActivityMemo()->setPlainText(Case.Name);
    if (Case.Reread.time_since_epoch().count() != 0) {
      SetNow(Case.Reread);
      Main().ActivityRadioGroupClick();
    }
    SetNow(Case.Stop);
    Dialogs.Answer = Case.Answer;
    PressStartStop();
    ASSERT_EQ(Main().Timing(), 0) << Case.Name;
    const std::vector<std::string> AfterStop = Shown();
    const QString Memo = Main().ActivityMemo()->toPlainText();
    EXPECT_EQ(static_cast<int>(AfterStop.size()), Case.Rows) << Case.Name;
    EXPECT_EQ(Summary(), SumAnew()) << Case.Name;
    EXPECT_EQ(AfterStop, ReadAnew()) << Case.Name;
    EXPECT_EQ(Memo, Main().ActivityMemo()->toPlainText()) << Case.Name;
  }
}

// The summary of a project over a long history shared with another project
// sums exactly the project's own activities, as counted here by their dates.
TEST_F(ActivityListTest, TheSummaryOfALongHistoryCountsOnlyTheProjectsOwnActivities) {
  using namespace std::chrono;
  Start();
  AddGardenProject();
  AddProject("Orchard", 1, 1);
  // Activity K: half an hour on the day K / 10 before today (back into
  // November 2025), every third one the orchard's, stored out of order.
  constexpr int Count = 4000;
  const sys_days Today = year(2026) / December / 11;
  auto DateOf = [&](int K) { return year_month_day(Today - days(K / PerDay)); };
  auto ProjectOf = [](int K) { return K % 3 == 2 ? 2 : 1; };
  Program->DM().TallybookDatabase().StartTransaction();
  auto Query = ShortQuery(true, {"SELECT * FROM activity"});
  Query->Open();
  for (int N = 0; N < Count; ++N) {
    const int K = static_cast<int>((static_cast<long long>(N) * 7919) % Count);
    const year_month_day Date = DateOf(K);
    char Day[16];
    std::snprintf(Day, sizeof Day, "%04d-%02u-%02u ", static_cast<int>(Date.year()),
                  static_cast<unsigned>(Date.month()), static_cast<unsigned>(Date.day()));
    const std::string Hour = std::to_string(10 + K % PerDay);
    Query->Insert();
    Query->FieldByName("projectID")->SetAsInteger(ProjectOf(K));
    Query->FieldByName("activefrom")->SetAsString(Day + Hour + ":00:00");
    Query->FieldByName("activeto")->SetAsString(Day + Hour + ":30:00");
    Query->FieldByName("perhour")->SetAsCurrency(450000);
    Query->FieldByName("totalhoursasdec")->SetAsFloat(0.5);
    Query->Post();
  }
  Query->Close();
  Program->DM().TallybookDatabase().Commit();

  // Rows Today to In Total by the date; this week is 7 to 13 December.
  auto Counted = [&](int Project) {
    std::vector<int> Rows(6, 0);
    for (int K = 0; K < Count; ++K) {
      if (ProjectOf(K) != Project) continue;
      const year_month_day Date = DateOf(K);
      const sys_days Day(Date);
      const bool ThisYear = Date.year() == year(2026);
      const bool In[6] = {Day == Today,
                          Day >= sys_days(year(2026) / December / 7) && Day <= Today + days(2),
                          ThisYear && Date.month() == December,
                          ThisYear && Date.month() >= October,
                          ThisYear,
                          true};
      for (std::size_t Row = 0; Row < 6; ++Row) Rows[Row] += In[Row] ? 1 : 0;
    }
    return Rows;
  };
  // N half hours at 45.00: N / 2 hours and N * 22.50.
  auto Labels = [](const std::vector<int>& Rows) {
    std::vector<QString> Texts;
    for (int N : Rows) {
      Texts.push_back(QString::fromStdString(std::to_string(N / 2) + "h " +
                                             (N % 2 == 1 ? "30" : "0") + "m 0s"));
      const long long Cents = N * 2250LL;
      std::string Whole = std::to_string(Cents / 100);
      for (std::size_t At = Whole.size(); At > 3; At -= 3) Whole.insert(At - 3, ",");
      const char* const Fraction[] = {"00", "50"};
      Texts.push_back(N == 0 ? QStringLiteral("Zero")
                             : QString::fromStdString("$" + Whole + "." + Fraction[N % 2]));
    }
    return Texts;
  };

  Restart();
  ChooseGarden();
  const std::vector<int> Garden = Counted(1);
  ASSERT_EQ(Garden[5], 2667);
  EXPECT_GT(Garden[4], Garden[3]);
  EXPECT_LT(Garden[4], Garden[5]);
  EXPECT_EQ(Summary(), Labels(Garden));
  Main().UpdateProjectList(nullptr, "Orchard");
  EXPECT_EQ(Main().ProjectTag(), 2);
  EXPECT_EQ(Summary(), Labels(Counted(2)));
}

}  // namespace
}  // namespace vorlex::testing
