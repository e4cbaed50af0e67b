#include "app/main/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <unordered_map>

#include "app/data/data_module.h"
#include "app/data/schema.h"
#include "app/data/short_query.h"
#include "app/formatting/number_format.h"
#include "app/formatting/periods.h"
#include "app/main/activity_grid.h"
#include "app/main/hourloom_images.h"
#include "app/main/html_widgets.h"
#include "app/main/project_summary.h"
#include "app/main/storable_text_prompt.h"
#include "app/settings/ini_file.h"
#include "app/settings/option_settings.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/literals/date_time_formatting.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/os/os_text.h"
#include "platform/data/field.h"
#include "platform/dataqt/storable_text.h"

namespace vorlex {

namespace {

constexpr const char* StartCaption =
    "<P align=\"center\"><IMG src=\"idx:0\"><BR><B><FONT color=\"#FF0000\">START</FONT></B></P>";
constexpr const char* StartAgainCaption =
    "<P align=\"center\"><IMG src=\"idx:0\"><br><B>START</B></P>";
constexpr const char* StopCaption = "<P align=\"center\"><IMG src=\"idx:1\"><br><B>STOP</B></P>";
constexpr const char* IdleTimeText = "0 hrs 0 min 0 sec";
// "nn" is the minutes: the engine reads every "m" as the month.
constexpr const char* StoredTimeFormat = "yyyy-mm-dd hh:nn:ss AM/PM";
constexpr const char* MoneyFormat = "$#,##0.00;;Zero";

// Colours of the platform: blue, green and red bytes from high to low.
QColor PlatformColour(int Value) {
  return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}
constexpr int LightYellow = 8454143;
constexpr int LightBlue = 15653576;
constexpr int DarkBlue = 8404992;
constexpr int DarkRed = 213;
constexpr int Red = 206;
constexpr int Grey = 8421504;

QString ToUI(const std::string& EngineText) {
  return QString::fromStdString(OSToNativeText(EngineText));
}
std::string FromUI(const QString& Text) {
  return OSFromNativeText(Text.toStdString());
}

std::string Formatted(const char* Format, TDateTime Value) {
  std::string Text;
  return TryFormatDateTime(Format, Value, Text) ? Text : std::string();
}

TDateTime Now() {
  return OSLocalDateTime();
}

// The default text of a field's value: dates and times in the format
// settings, the rest as the field writes it; empty for null.
std::string DisplayOf(const TField* Field) {
  if (Field->IsNull()) return {};
  switch (Field->DataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime:
      return Formatted("c", Field->AsDateTime());
    default:
      return Field->AsString();
  }
}

std::string ReplaceAll(std::string Text, const std::string& From, const std::string& To) {
  for (std::size_t At = Text.find(From); At != std::string::npos;
       At = Text.find(From, At + To.size()))
    Text.replace(At, From.size(), To);
  return Text;
}

// Every line break as "<br>": CR LF as stored by the forms, and a lone LF
// or CR as other editors and imports write them.
std::string LineBreaksAsHtml(const std::string& Text) {
  return ReplaceAll(ReplaceAll(ReplaceAll(Text, "\r\n", "\n"), "\r", "\n"), "\n", "<br>");
}

// Colour < 0: the system window colour.
void SetColours(QWidget* Widget, int Colour, int FontColour) {
  QPalette Palette = Widget->palette();
  const QPalette System = QApplication::palette(Widget);
  Palette.setColor(QPalette::Base,
                   Colour < 0 ? System.color(QPalette::Base) : PlatformColour(Colour));
  Palette.setColor(QPalette::Text,
                   FontColour < 0 ? System.color(QPalette::Text) : PlatformColour(FontColour));
  Widget->setPalette(Palette);
}

void SetFontColour(QLabel* Label, int Colour) {
  QPalette Palette = Label->palette();
  Palette.setColor(QPalette::WindowText, PlatformColour(Colour));
  Label->setPalette(Palette);
}

// Memo text as stored (lines end with CR LF) and as shown.
std::string StoredNotes(const QString& Shown) {
  return ReplaceAll(FromUI(Shown), "\n", "\r\n");
}
QString ShownNotes(const std::string& Stored) {
  return ToUI(ReplaceAll(Stored, "\r\n", "\n"));
}

const char* const SummaryRows[6] = {"Today",        "This Week", "This Month",
                                    "This Quarter", "This Year", "In Total"};
const char* const PeriodItems[5] = {"Today", "Week", "Month", "Year", "All Activity"};

}  // namespace

TMain::TMain(TDM& DM, TDialogs& Dialogs, QWidget* Parent)
    : QMainWindow(Parent), FDM(DM), FDialogs(Dialogs) {
  BuildControls();
  // FormCreate.
  FExitRequested = false;
  ReadToolSettings();
  BuildFrame();
  FUserNameText = OSGetUserName();
  FStatusPanels[4]->setText(ToUI(FUserNameText));
  GetOptions();
  FActivityGrid->setColumnHidden(0, true);
  FTiming = 0;
  FDM.TallybookDatabase().Open();
  UpdateProjectBox();
}

TMain::~TMain() {
  // FormDestroy.
  FMainTimer->stop();
  WriteToolSettings();
  try {
    FDM.TallybookDatabase().Close();
  } catch (const std::exception&) {
    // The process ends; the engine releases what is left.
  }
}

void TMain::BuildControls() {
  setWindowTitle(QStringLiteral("Hourloom"));
  auto* Central = new QWidget(this);
  auto* Columns = new QHBoxLayout(Central);

  // Left half: the project, START/STOP, the timer and the activity list.
  auto* Left = new QVBoxLayout;
  FProjectComboBox = new QComboBox(Central);
  FProjectComboBox->setEditable(false);
  FProjectComboBox->setObjectName(QStringLiteral("ProjectComboBox"));
  Left->addWidget(FProjectComboBox);

  auto* TimingRow = new QHBoxLayout;
  FStartBtn = new THTMLButton(32, Central);
  FStartBtn->setObjectName(QStringLiteral("StartBtn"));
  FStartBtn->SetCaption(StartCaption);
  FStartBtn->setMinimumSize(96, 72);
  TimingRow->addWidget(FStartBtn);
  auto* TimingText = new QVBoxLayout;
  FFromEdit = new QLineEdit(Central);
  FFromEdit->setReadOnly(true);
  FFromEdit->setObjectName(QStringLiteral("FromEdit"));
  TimingText->addWidget(FFromEdit);
  FActivityTimeLabel = new QLabel(QString::fromLatin1(IdleTimeText), Central);
  QFont LabelFont(QStringLiteral("Arial"));
  LabelFont.setBold(true);
  LabelFont.setPointSize(12);
  FActivityTimeLabel->setFont(LabelFont);
  SetFontColour(FActivityTimeLabel, Grey);
  TimingText->addWidget(FActivityTimeLabel);
  TimingRow->addLayout(TimingText, 1);
  Left->addLayout(TimingRow);

  FActivityRadioBox = new QGroupBox(QStringLiteral("Activity View"), Central);
  auto* Periods = new QHBoxLayout(FActivityRadioBox);
  FActivityRadioGroup = new QButtonGroup(this);
  for (int Item = 0; Item < 5; ++Item) {
    auto* Button = new QRadioButton(QString::fromLatin1(PeriodItems[Item]), FActivityRadioBox);
    FActivityRadioGroup->addButton(Button, Item);
    Periods->addWidget(Button);
  }
  FActivityRadioGroup->button(0)->setChecked(true);
  Left->addWidget(FActivityRadioBox);

  FActivityGrid = new TActivityGrid(Central);
  FActivityGrid->setObjectName(QStringLiteral("ActivityGrid"));
  Left->addWidget(FActivityGrid, 1);

  FActivityMemo = new QPlainTextEdit(Central);
  FActivityMemo->setObjectName(QStringLiteral("ActivityMemo"));
  FActivityMemo->setMaximumHeight(110);
  SetColours(FActivityMemo, LightBlue, DarkBlue);
  FActivityMemo->setReadOnly(true);
  Left->addWidget(FActivityMemo);
  Columns->addLayout(Left, 3);

  // Right half: the project's details and its summary.
  auto* Right = new QVBoxLayout;
  FProjectHTMLText = new THTMLText(16, Central);
  FProjectHTMLText->setObjectName(QStringLiteral("ProjectHTMLText"));
  Right->addWidget(FProjectHTMLText, 1);
  FHourlyRateLabel = new QLabel(Central);
  Right->addWidget(FHourlyRateLabel);
  auto* Summary = new QGroupBox(QStringLiteral("Project Summary"), Central);
  auto* Rows = new QGridLayout(Summary);
  for (int Row = 0; Row < 6; ++Row) {
    Rows->addWidget(new QLabel(QString::fromLatin1(SummaryRows[Row]), Summary), Row, 0);
    FTimeLabels[Row] = new QLabel(QStringLiteral("0h 0m 0s"), Summary);
    FAmountLabels[Row] = new QLabel(QStringLiteral("$0.00"), Summary);
    FAmountLabels[Row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Rows->addWidget(FTimeLabels[Row], Row, 1);
    Rows->addWidget(FAmountLabels[Row], Row, 2);
  }
  Right->addWidget(Summary);
  Columns->addLayout(Right, 2);
  setCentralWidget(Central);

  // Five panels: an empty one, the reminder's image and text, the user's
  // image and name.
  for (int Index = 0; Index < 5; ++Index) {
    QLabel*& Panel = FStatusPanels[Index];
    Panel = new QLabel(this);
    Panel->setObjectName(QStringLiteral("StatusPanel%1").arg(Index));
    statusBar()->addWidget(Panel, Index == 4 ? 1 : 0);
  }
  FStatusPanels[0]->setFixedWidth(0);
  FStatusPanels[1]->setPixmap(HourloomImage(11, 16));
  FStatusPanels[1]->setFixedWidth(22);
  FStatusPanels[2]->setText(QStringLiteral("Reminder"));
  FStatusPanels[2]->setMinimumWidth(165);
  FStatusPanels[3]->setPixmap(HourloomImage(19, 16));
  FStatusPanels[3]->setFixedWidth(22);
  for (int Index : {1, 3}) FStatusPanels[Index]->setAlignment(Qt::AlignCenter);

  FMainTimer = new QTimer(this);
  FMainTimer->setInterval(1000);
  FOptionTimer = new QTimer(this);
  FTrayIcon = new QSystemTrayIcon(this);
  SetTrayIconIndex(0);
  SetTrayHint("Hourloom");
  if (QSystemTrayIcon::isSystemTrayAvailable()) FTrayIcon->show();

  connect(FStartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
  connect(FMainTimer, &QTimer::timeout, this, [this] { MainTimerTimer(); });
  connect(FProjectComboBox, &QComboBox::activated, this, [this] { ProjectComboBoxChange(); });
  connect(FActivityRadioGroup, &QButtonGroup::idClicked, this,
          [this] { ActivityRadioGroupClick(); });
  FActivityGrid->OnRowChanged = [this](int OldRow, int NewRow) {
    if (NewRow != OldRow) ActivityGridRowChanging(OldRow + 1, NewRow + 1);
  };
  FActivityGrid->OnButtonClick = [this](int Row) { ActivityGridButtonClick(3, Row + 1); };
  resize(900, 600);
}

void TMain::ReadToolSettings() {
  const TIniFile File(FDM.SettingsFileName());
  statusBar()->setVisible(File.ReadBool(ToolsSection, "Statusbar", true));
  FToolbarShown = File.ReadBool(ToolsSection, "Toolbar", true);
}

void TMain::WriteToolSettings() {
  TIniFile File(FDM.SettingsFileName());
  const bool Statusbar = !statusBar()->isHidden();
  // Unchanged keys need no write (and no message when the file is locked).
  if (File.ReadBool(ToolsSection, "Toolbar", !FToolbarShown) == FToolbarShown &&
      File.ReadBool(ToolsSection, "Statusbar", !Statusbar) == Statusbar)
    return;
  File.WriteBool(ToolsSection, "Toolbar", FToolbarShown);
  File.WriteBool(ToolsSection, "Statusbar", Statusbar);
  if (!File.UpdateFile())
    FDialogs.Error(nullptr, SettingsNotSavedText(FDM.SettingsFileName(), File.ErrorText()));
}

void TMain::GetOptions() {
  FDM.GetOptions();
  const TOptionSettings& Options = FDM.Options();
  ApplySkin(Options.Skin);
  FOptionTimer->setInterval(Options.ReminderMinutes * 60000);
  const std::string Minutes = "Reminder " + std::to_string(Options.ReminderMinutes);
  switch (Options.ReminderType) {
    case 0:
      FOptionTimer->start();
      FStatusPanels[2]->setText(QString::fromStdString(Minutes + " mins when active"));
      break;
    case 1:
      FOptionTimer->start();
      FStatusPanels[2]->setText(QString::fromStdString(Minutes + " mins when in-active"));
      break;
    case 2:
      FOptionTimer->start();
      FStatusPanels[2]->setText(QString::fromStdString(Minutes + " mins"));
      break;
    case 3:
      FOptionTimer->stop();
      FStatusPanels[2]->setText(QStringLiteral("Reminder Off"));
      break;
    default:
      break;
  }
}

// --- Timing -----------------------------------------------------------------------

void TMain::SetTrayHint(const std::string& Text) {
  FTrayHint = Text;
  FTrayIcon->setToolTip(ToUI(Text));
}

void TMain::SetTrayIconIndex(int Index) {
  FTrayIconIndex = Index;
  FTrayIcon->setIcon(QIcon(HourloomTrayImage(Index)));
}

std::string TMain::ProjectText() const {
  return FromUI(FProjectComboBox->currentText());
}

void TMain::StartBtnClick() {
  // STOP needs no choice: the project being timed was fixed at START.
  if (FTiming == 0 && FProjectComboBox->currentIndex() < 0) {
    FDialogs.Warning(this, "Please select a project before starting the timer.");
    return;
  }
  StartStop();
}

void TMain::ShowTimingState(bool Timing) {
  FProjectComboBox->setEnabled(!Timing);
  FActivityGrid->setEnabled(!Timing);
  FActivityRadioBox->setEnabled(!Timing);
  FTiming = Timing ? 1 : 0;
  if (Timing) {
    FStartBtn->SetCaption(StopCaption);
    SetColours(FFromEdit, LightYellow, -1);
    SetColours(FActivityMemo, LightYellow, DarkRed);
    FActivityMemo->setReadOnly(false);
    if (isVisible()) FActivityMemo->setFocus();
    SetFontColour(FActivityTimeLabel, Red);
    FMainTimer->start();
    SetTrayIconIndex(1);
  } else {
    FStartBtn->SetCaption(StartAgainCaption);
    SetColours(FActivityMemo, LightBlue, DarkBlue);
    FActivityMemo->setReadOnly(true);
    FMainTimer->stop();
    SetTrayIconIndex(0);
  }
}

void TMain::StartStop() {
  if (FTiming == 0) {
    ShowTimingState(true);
    setWindowTitle(QStringLiteral("Hourloom (starting...)"));
    FActivityStart = Now();
    FTimedTitle = ProjectText();
    FFromEdit->setText(ToUI(Formatted("c", FActivityStart)));
    FActivityMemo->clear();
    FTimedNotes = true;
    FSaveError.clear();
    return;
  }
  // A session's end during this STOP's questions holds for this STOP only.
  const auto EndOfStop = qScopeGuard([this, Asking = FAskStopQuestions] {
    FAskStopQuestions = Asking;
    FEndedDuringQuestion = false;
  });
  SetTrayHint(ProjectText() + "\nHourloom (in-active)");
  ShowTimingState(false);
  setWindowTitle(QStringLiteral("Hourloom (in-active)"));
  FActivityStop = Now();

  bool Save = true;
  if (GetMinutes(FActivityStop, FActivityStart) < FDM.Options().MinActivity) {
    Save = AskStopQuestion([this] {
      return FDialogs.Confirm(this,
                              "Activity didn't reach the 'Minimum Activity Length' in the "
                              "Options\n\nDo you still want to save this Activity?");
    });
  }
  std::int32_t Stored = 0;
  if (Save && !SaveActivity(Stored)) {
    // The activity is kept: timing goes on from the same start.
    ShowTimingState(true);
    UpdateDifference();
    return;
  }
  ResetIdleDisplay();
  if (!ProjectIsCurrent(FProjectTag)) {
    // The project was completed (or invoiced, paid, deleted) while it was
    // timed: the box lists current projects only, and now nothing is chosen.
    UpdateProjectBox();
    ProjectComboBoxChange();
    return;
  }
  if (Save) {
    ListStoredActivity(Stored);
    SummariseStoredActivity(Stored);
  } else {
    ListUnchanged();
    SummariseStoredActivity(-1);
  }
}

bool TMain::AskStopQuestion(const std::function<bool()>& Ask) {
  if (!FAskStopQuestions) return true;
  FStopQuestionUp = true;
  const bool Yes = Ask();
  FStopQuestionUp = false;
  if (!FEndedDuringQuestion) return Yes;
  // The rest of this STOP asks nothing more: the session is ending.
  FAskStopQuestions = false;
  return true;
}

bool TMain::SaveActivity(std::int32_t& ActivityID) {
  // Notes that would lose characters are stored only when the user agrees;
  // otherwise timing goes on so that they can be changed.
  if (!AskStopQuestion(
          [this] { return ConfirmStorableText(FDialogs, this, FActivityMemo->toPlainText()); })) {
    if (isVisible()) FActivityMemo->setFocus();
    return false;
  }
  // At the session's end nobody agreed to lose them: the activity is stored
  // all the same, and the notes as typed are kept to be written out.
  std::string Replaced;
  if (!FAskStopQuestions) {
    if (const QString Lost = UnstorableCharacters(FActivityMemo->toPlainText()); !Lost.isEmpty())
      Replaced = TimedActivityText("The timed activity was stored with \"?\" in place of " +
                                       NamedCharacters(Lost) + " in its notes; they read as typed:",
                                   FActivityStop);
  }
  TVORLEXQuery& Query = FDM.ActivityQuery();
  try {
    Query.Close();
    Query.SQL().Clear();
    Query.SQL().Add("SELECT * FROM activity");
    Query.Open();
    Query.Insert();
    Query.FieldByName("projectID")->SetAsString(std::to_string(FProjectTag));
    Query.FieldByName("activefrom")->SetAsString(Formatted(StoredTimeFormat, FActivityStart));
    Query.FieldByName("activeto")->SetAsString(Formatted(StoredTimeFormat, FActivityStop));
    Query.FieldByName("notes")->SetAsString(StoredNotes(FActivityMemo->toPlainText()));
    Query.FieldByName("perhour")->SetAsCurrency(FDefaultRate);
    Query.FieldByName("totalhoursasdec")
        ->SetAsFloat(static_cast<float>(PeriodToDecimalHours(FActivityStop, FActivityStart)));
    Query.FieldByName("username")->SetAsString(FUserNameText);
    Query.Post();
    // The key the table gave the activity (0 when it cannot be told).
    const TField* Key = Query.FieldByName("activityID");
    ActivityID = Key->IsNull() ? 0 : Key->AsInteger();
    Query.Close();
    if (!Replaced.empty())
      FReplacedNotesText += (FReplacedNotesText.empty() ? "" : "\n") + Replaced;
    return true;
  } catch (const std::exception& E) {
    try {
      if (Query.State() == dsInsert) Query.Cancel();
      Query.Close();
    } catch (const std::exception&) {
      // The first error is the one the user needs to see.
    }
    // The engine's error, and the file that makes the table read-only when
    // one does.
    FSaveError = OSToNativeText(E.what());
    if (const std::string Cause =
            TableUnwritableReason(FDM.TallybookDatabase().GetDirectory(), "activity");
        !Cause.empty())
      FSaveError += " (" + Cause + ")";
    FDialogs.Error(this, "The activity was not stored: " + FSaveError +
                             "\n\nIt is still being timed: STOP stores it once that is mended.");
    return false;
  }
}

std::string TMain::UnstoredActivityText() const {
  if (FTiming != 1) return {};
  // Until the moment the STOP that failed was pressed; without one, now.
  const TDateTime Stop = FSaveError.empty() ? Now() : FActivityStop;
  const std::string Why =
      FSaveError.empty() ? "the program ended while it was being timed" : FSaveError;
  return TimedActivityText("The timed activity was not stored: " + Why, Stop);
}

std::string TMain::TimedActivityText(const std::string& Head, TDateTime Stop) const {
  QString Notes = FActivityMemo->toPlainText();
  Notes.replace(QLatin1Char('\n'), QStringLiteral("\n           "));
  return Head + "\n  Project: " + FProjectComboBox->currentText().toStdString() +
         "\n  Start:   " + OSToNativeText(Formatted("yyyy-mm-dd hh:nn:ss", FActivityStart)) +
         "\n  Stop:    " + OSToNativeText(Formatted("yyyy-mm-dd hh:nn:ss", Stop)) +
         "\n  Length:  " + SummaryTimeText(SplitPeriod(Stop - FActivityStart)) +
         "\n  Notes:   " + Notes.toStdString();
}

void TMain::ResetIdleDisplay() {
  FTimedNotes = false;
  FFromEdit->clear();
  SetColours(FFromEdit, -1, -1);
  FActivityMemo->clear();
  FActivityTimeLabel->setText(QString::fromLatin1(IdleTimeText));
  SetFontColour(FActivityTimeLabel, Grey);
}

void TMain::UpdateDifference() {
  const TPeriodParts E = SplitPeriod(Now() - FActivityStart);
  const std::string Start = Formatted("hh:nn:ss", FActivityStart);
  const std::string P = ProjectText();
  const std::string H = std::to_string(E.Hours), M = std::to_string(E.Minutes),
                    S = std::to_string(E.Seconds);
  SetTrayHint(P + "\nStart: " + Start + "\nElapsed: " + H + " hrs  " + M + " min  " + S + " sec");
  setWindowTitle(ToUI(P + ". Start: " + Start + ". Elapsed: " + H + " hrs  " + M + " min  "));
  FActivityTimeLabel->setText(QString::fromStdString(ElapsedLabelText(E)));
}

// --- Project box, list and summary -----------------------------------------------------

void TMain::AddProjectItem(const std::string& Title, int ProjectID) {
  // The box is sorted, without regard to case.
  const QString Text = ToUI(Title);
  int At = 0;
  while (At < FProjectComboBox->count() &&
         QString::compare(FProjectComboBox->itemText(At), Text, Qt::CaseInsensitive) <= 0)
    ++At;
  FProjectComboBox->insertItem(At, Text, ProjectID);
}

void TMain::UpdateProjectBox() {
  const QSignalBlocker Blocker(FProjectComboBox);
  FProjectHTMLText->SetCaption({});
  FProjectComboBox->clear();
  auto Query = ShortQuery(true, {"SELECT * FROM project WHERE status = 1"});
  Query->Open();
  for (Query->First(); !Query->Eof(); Query->Next())
    AddProjectItem(TextOf(*Query, "title"), IntegerOf(*Query, "projectID"));
  Query->Close();
  if (FTiming != 1) {
    // Idle, nothing is selected.
    FProjectComboBox->setCurrentIndex(-1);
    return;
  }
  // While timing the timed project stays listed and selected (by its key,
  // which a rename does not change), whatever its status has become: the
  // project being timed was fixed at START, and STOP stores the activity
  // for it.
  if (FProjectComboBox->findData(FProjectTag) < 0) {
    auto Timed = ShortQuery(
        false, {"SELECT title FROM project WHERE projectID = " + std::to_string(FProjectTag)});
    Timed->ExecSQL();
    AddProjectItem(Timed->IsEmpty() ? FTimedTitle : TextOf(*Timed, "title"), FProjectTag);
  }
  FProjectComboBox->setCurrentIndex(FProjectComboBox->findData(FProjectTag));
  FTimedTitle = ProjectText();
}

bool TMain::ProjectIsCurrent(int ProjectID) const {
  auto Query = ShortQuery(
      false, {"SELECT status FROM project WHERE projectID = " + std::to_string(ProjectID)});
  Query->ExecSQL();
  return !Query->IsEmpty() && IntegerOf(*Query, "status") == 1;
}

void TMain::ProjectComboBoxChange() {
  UpdateProjectList(FProjectComboBox, ProjectText());
}

void TMain::UpdateProjectList(const QObject* Sender, const std::string& Title) {
  // While timing, the timed project keeps its place, key and rate.
  const bool KeepTimed = FTiming == 1;
  if (!KeepTimed && qobject_cast<const QComboBox*>(Sender) == nullptr) {
    const QSignalBlocker Blocker(FProjectComboBox);
    FProjectComboBox->setCurrentIndex(
        FProjectComboBox->findText(ToUI(Title), Qt::MatchExactly | Qt::MatchCaseSensitive));
  }
  // The timed project is found by its key: its title may have changed.
  auto Query = ShortQuery(false, {"SELECT projectID, details, billingID, created FROM project "
                                  "WHERE " +
                                  (KeepTimed ? "projectID = " + std::to_string(FProjectTag)
                                             : "title = " + TVORLEXEngine::QuotedSQLStr(Title))});
  Query->ExecSQL();
  const int ProjectID = IntegerOf(*Query, "projectID");
  if (!KeepTimed) FProjectTag = ProjectID;
  const std::string Created =
      Query->IsEmpty() ? std::string() : DisplayOf(Query->FieldByName("created"));
  FProjectHTMLText->SetCaption(
      ToUI(LineBreaksAsHtml(TextOf(*Query, "details")) + "<br>Project Created: " + Created +
           "<br><br><img src=\"idx:6\"> --- END OF PROJECT DETAILS ---<br> ")
          .toStdString());
  FProjectHTMLText->verticalScrollBar()->setValue(0);
  const int BillingID = IntegerOf(*Query, "billingID");
  Query->Close();
  Query->SQL().Clear();
  Query->SQL().Add("SELECT perhour FROM billing WHERE billingID = " + std::to_string(BillingID));
  Query->ExecSQL();
  const TCurrency Rate = Query->IsEmpty() || Query->FieldByName("perhour")->IsNull()
                             ? 0
                             : Query->FieldByName("perhour")->AsCurrency();
  if (!KeepTimed) FDefaultRate = Rate;
  FHourlyRateLabel->setText(
      ToUI("default per hour $" + FormatCurr("#,##0.00;;Zero", FDefaultRate)));
  if (!KeepTimed) SetTrayHint(ProjectText() + "\nHourloom (in-active)");
  Query.reset();
  GetProjectSummary(std::to_string(FProjectTag));
  ActivityRadioGroupClick();
}

std::vector<std::string> TMain::ActivityListFilter() const {
  const TDateTime Today = Now();
  std::vector<std::string> Lines = {"FROM activity WHERE projectID = " +
                                    std::to_string(FProjectTag)};
  switch (FActivityRadioGroup->checkedId()) {
    case 0:
      Lines.push_back("AND CAST(activefrom AS DATE) = '" + Formatted("yyyy-mm-dd", Today) + "'");
      break;
    case 1: {
      // The ISO week of the ISO year: its Monday to its Sunday.
      const TDateTime Monday = CalendarWeekMonday(Today);
      Lines.push_back("AND EXTRACT(WEEK FROM activefrom) = " + std::to_string(CalendarWeek(Today)) +
                      " AND CAST(activefrom AS DATE) >= '" + Formatted("yyyy-mm-dd", Monday) +
                      "' AND CAST(activefrom AS DATE) <= '" + Formatted("yyyy-mm-dd", Monday + 6) +
                      "'");
      break;
    }
    case 2:
      Lines.push_back("AND EXTRACT(MONTH FROM activefrom) = " + Formatted("mm", Today) +
                      " AND EXTRACT(YEAR FROM activefrom) = " + Formatted("yyyy", Today));
      break;
    case 3:
      Lines.push_back("AND EXTRACT(YEAR FROM activefrom) = " + Formatted("yyyy", Today));
      break;
    default:
      break;
  }
  return Lines;
}

namespace {

// Marks the Unsettled rows of Rows from their notes, read through a live
// query over the same activities (Filter: its FROM and WHERE lines), so
// that no note is copied.
void SettleNotesMarks(const std::vector<std::string>& Filter, std::vector<TActivityListRow>& Rows,
                      const std::vector<std::size_t>& Unsettled) {
  std::unordered_map<std::int32_t, std::size_t> RowOf;
  for (const std::size_t Row : Unsettled) RowOf.emplace(Rows[Row].ActivityID, Row);
  auto Query = ShortQuery(true, {"SELECT activityID, notes"});
  for (const std::string& Line : Filter) Query->SQL().Add(Line);
  Query->Open();
  const TField* ID = Query->FieldByName("activityID");
  TField* Notes = Query->FieldByName("notes");
  for (Query->First(); !Query->Eof() && !RowOf.empty(); Query->Next()) {
    const auto Found = RowOf.find(ID->IsNull() ? 0 : ID->AsInteger());
    if (Found == RowOf.end()) continue;
    Rows[Found->second].HasNotes = RecordHasNotes(*Query, Notes);
    RowOf.erase(Found);
  }
}

// The rows of the activities Filter (its FROM and WHERE lines) selects,
// newest first, read once. The ordered result holds the first bytes of each
// note, not the note: what they leave open is read from the notes.
std::vector<TActivityListRow> ListedRows(const std::vector<std::string>& Filter) {
  auto Query = ShortQuery(false, {std::string("SELECT ") + ActivityListColumns});
  for (const std::string& Line : Filter) Query->SQL().Add(Line);
  Query->SQL().Add("ORDER BY activefrom DESC");
  Query->Open();
  std::vector<std::size_t> Unsettled;
  std::vector<TActivityListRow> Rows = ReadActivityRows(*Query, Unsettled);
  Query->Close();
  if (!Unsettled.empty()) SettleNotesMarks(Filter, Rows, Unsettled);
  return Rows;
}

}  // namespace

void TMain::ActivityRadioGroupClick() {
  FListFilter = ActivityListFilter();
  FActivityGrid->Rows().SetRows(ListedRows(FListFilter));
  ShowFirstActivity();
}

void TMain::ListStoredActivity(std::int32_t ActivityID) {
  // The list holds what its filter selected; while the filter reads the
  // same (the project, the period and its day), the new activity is the
  // one row it lacks. Otherwise the list is read anew.
  std::vector<std::string> Lines = ActivityListFilter();
  if (ActivityID <= 0 || Lines != FListFilter) {
    ActivityRadioGroupClick();
    return;
  }
  Lines.push_back("AND activityID = " + std::to_string(ActivityID));
  const std::vector<TActivityListRow> Stored = ListedRows(Lines);
  if (!Stored.empty()) {
    // Newest first: after the rows that start at the same time or later.
    const TActivityListRow& Row = Stored.front();
    const TActivityListModel& Rows = FActivityGrid->Rows();
    int At = 0;
    for (int Index = 0; Index < Rows.RowCount(); ++Index) {
      const TActivityListRow& Listed = Rows.Row(Index);
      if (Listed.FromNull) continue;
      if (!Row.FromNull && Listed.From < Row.From) break;
      At = Index + 1;
    }
    FActivityGrid->Rows().InsertRow(At, Row);
  }
  ShowFirstActivity();
}

void TMain::ListUnchanged() {
  if (ActivityListFilter() != FListFilter) {
    ActivityRadioGroupClick();
    return;
  }
  ShowFirstActivity();
}

void TMain::ShowFirstActivity() {
  if (FActivityGrid->RowCount() < 1) {
    FActivityGrid->SetCurrentRow(-1);
    ShowListedNotes({});
    return;
  }
  FActivityGrid->SetCurrentRow(0);
  FActivityGrid->scrollToTop();
  UpdateDetails(std::to_string(FActivityGrid->Rows().Row(0).ActivityID));
}

void TMain::UpdateDetails(const std::string& ActivityID) {
  if (FTimedNotes) return;
  auto Query = ShortQuery(false, {"SELECT notes FROM activity WHERE activityID = " + ActivityID});
  Query->ExecSQL();
  ShowListedNotes(ShownNotes(TextOf(*Query, "notes")));
}

void TMain::ShowListedNotes(const QString& Notes) {
  // While an activity is timed, the memo holds what is typed for it: a
  // refresh of the list (a form closing, a question answered) keeps it.
  if (FTimedNotes) return;
  FActivityMemo->setPlainText(Notes);
}

void TMain::ActivityGridRowChanging(int OldRow, int NewRow) {
  (void)OldRow;
  if (NewRow > 0 && NewRow <= FActivityGrid->RowCount())
    UpdateDetails(std::to_string(FActivityGrid->Rows().Row(NewRow - 1).ActivityID));
}

void TMain::ActivityGridButtonClick(int Col, int Row) {
  (void)Col;
  if (Row < 1 || Row > FActivityGrid->RowCount()) return;
  const std::string ActivityID = std::to_string(FActivityGrid->Rows().Row(Row - 1).ActivityID);
  if (FActivityGrid->CurrentRow() != Row - 1) {
    FActivityGrid->SetCurrentRow(Row - 1);
    UpdateDetails(ActivityID);
  }
  EditActivityDetails(ActivityID);
}

void TMain::EditActivityDetails(const std::string& ActivityID) {
  if (FActivityDetailsEditor) FActivityDetailsEditor(ActivityID);
}

void TMain::GetProjectSummary(const std::string& ProjectID) {
  FSummary = std::make_unique<TProjectSummary>(ProjectID, Now());
  // Live: the project's activities are read where they lie, not copied
  // into a result first.
  auto Query = ShortQuery(true, {"SELECT * FROM activity WHERE projectID = " + ProjectID});
  Query->Open();
  FSummary->AddAll(*Query);
  Query->Close();
  Query.reset();
  ShowSummary();
}

void TMain::SummariseStoredActivity(std::int32_t ActivityID) {
  const std::string ProjectID = std::to_string(FProjectTag);
  // Sums of another project or day, or a stored activity whose key is not
  // known, are made anew.
  if (ActivityID == 0 || !FSummary || !FSummary->Counts(ProjectID, Now())) {
    GetProjectSummary(ProjectID);
    return;
  }
  if (ActivityID > 0) {
    auto Query = ShortQuery(false, {"SELECT * FROM activity WHERE activityID = " +
                                    std::to_string(ActivityID) + " AND projectID = " + ProjectID});
    Query->Open();
    FSummary->AddAll(*Query);
  }
  ShowSummary();
}

void TMain::ShowSummary() {
  for (int Row = 0; Row < TProjectSummary::RowCount; ++Row) {
    FTimeLabels[Row]->setText(
        QString::fromStdString(SummaryTimeText(SplitPeriod(FSummary->Time(Row)))));
    FAmountLabels[Row]->setText(ToUI(FormatCurr(MoneyFormat, FSummary->Amount(Row))));
  }
}

}  // namespace vorlex
