// TMain: the main window, where the user times work. With a current project
// chosen in the project box, START begins timing; the elapsed time shows
// every second in the caption, the tray hint and a label; STOP records one
// activity (start, stop, notes, the project's hourly rate, decimal hours and
// the user name). The left half lists the project's activities for a chosen
// period; the right half shows the project's details and a summary of its
// time and money today, this week, month, quarter, year and in total.
//
// Idle and timing are the two states; only StartStop moves between them.
// The project being timed is fixed at START: while timing, the project box,
// the list and its period choice are disabled and refreshes keep the timed
// project listed and selected whatever its status becomes (STOP stores the
// activity for it; then the box lists current projects only again); the
// notes box belongs to the timed activity: no refresh shows another
// activity's notes in it, and STOP stores what was typed. A STOP whose save
// fails keeps the activity: the error is shown and timing goes on from the
// same start, so that STOP again stores it once.
#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main/dialogs.h"
#include "app/notify/balloons.h"
#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/literals/number_text.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QDialog;
class QMenu;
class QToolBar;
class QGroupBox;
class QLabel;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QSystemTrayIcon;
class QTimer;

namespace vorlex {

class TActivityGrid;
class TDM;
class TProjectSummary;
class THTMLButton;
class THTMLText;

// The forms the menus and toolbar show modally.
enum class TMainForm {
  mfClients,
  mfProjects,
  mfBillingRates,
  mfOptions,
  mfReporting,
  mfTimeSheetWizard,
  mfBackupData,
  mfRestoreBackup,
  mfAbout,
  mfSelectProject,
};

// What the window reaches on the desktop, replaceable by tests: whether a
// tray hosts its icon, where balloons go, how sounds play and what ends the
// program when the window closes while hidden.
struct TMainDesktop {
  bool TrayAvailable = false;
  TBalloons* Balloons = nullptr;
  std::function<void(const std::string& FileName)> PlaySound;
  std::function<void()> EndProgram;
  // The help page and the version file of the update check.
  std::string HelpAddress;
  std::string UpdateAddress;
};

class TMain : public QMainWindow {
 public:
  // FormCreate: reads the "Tools" keys, the options, connects the database
  // and fills the project box. Dialogs answers the window's messages.
  TMain(TDM& DM, TDialogs& Dialogs, QWidget* Parent = nullptr);
  // FormDestroy: writes the "Tools" keys and disconnects the database.
  ~TMain() override;
  TMain(const TMain&) = delete;
  TMain& operator=(const TMain&) = delete;

  // --- Timing --------------------------------------------------------------------
  void StartBtnClick();
  void StartStop();
  void MainTimerTimer() { UpdateDifference(); }
  void UpdateDifference();
  int Timing() const { return FTiming; }
  TDateTime ActivityStart() const { return FActivityStart; }
  TCurrency DefaultRate() const { return FDefaultRate; }
  const std::string& UserNameText() const { return FUserNameText; }
  bool ExitRequested() const { return FExitRequested; }
  void SetExitRequested(bool Value) { FExitRequested = Value; }

  // Reads the options (TDM::GetOptions) and applies them: the reminder
  // timer's interval and state and status panel 2.
  void GetOptions();

  // --- Project box, list and summary ----------------------------------------------
  void UpdateProjectBox();
  void ProjectComboBoxChange();
  // Sender: the control that asks (a combo box selects nothing itself).
  void UpdateProjectList(const QObject* Sender, const std::string& Title);
  void ActivityRadioGroupClick();
  void UpdateDetails(const std::string& ActivityID);
  void ActivityGridRowChanging(int OldRow, int NewRow);
  void ActivityGridButtonClick(int Col, int Row);
  void EditActivityDetails(const std::string& ActivityID);
  void GetProjectSummary(const std::string& ProjectID);
  // The activity details form's seam: shows the activity modally.
  void SetActivityDetailsEditor(std::function<void(const std::string&)> Editor) {
    FActivityDetailsEditor = std::move(Editor);
  }
  int ProjectTag() const { return FProjectTag; }

  // --- Controls (for the other forms and for tests) ---------------------------------
  THTMLButton* StartBtn() const { return FStartBtn; }
  QComboBox* ProjectComboBox() const { return FProjectComboBox; }
  QLineEdit* FromEdit() const { return FFromEdit; }
  QPlainTextEdit* ActivityMemo() const { return FActivityMemo; }
  TActivityGrid* ActivityGrid() const { return FActivityGrid; }
  QButtonGroup* ActivityRadioGroup() const { return FActivityRadioGroup; }
  QGroupBox* ActivityRadioBox() const { return FActivityRadioBox; }
  QLabel* ActivityTimeLabel() const { return FActivityTimeLabel; }
  THTMLText* ProjectHTMLText() const { return FProjectHTMLText; }
  QLabel* HourlyRateLabel() const { return FHourlyRateLabel; }
  // Summary rows 0 Today to 5 In Total.
  QLabel* TimeLabel(int Row) const { return FTimeLabels[Row]; }
  QLabel* AmountLabel(int Row) const { return FAmountLabels[Row]; }
  QLabel* StatusPanel(int Index) const { return FStatusPanels[Index]; }
  QTimer* MainTimer() const { return FMainTimer; }
  QTimer* OptionTimer() const { return FOptionTimer; }
  QSystemTrayIcon* TrayIcon() const { return FTrayIcon; }
  int TrayIconIndex() const { return FTrayIconIndex; }
  const std::string& TrayHint() const { return FTrayHint; }

  // --- Tray, reminders, menus and toolbar ----------------------------------------
  // Gives a menu entry its form (shown modally); an entry without one stays
  // disabled.
  void SetForm(TMainForm Entry, QDialog* Form);
  QDialog* Form(TMainForm Entry) const;
  void SetDesktop(TMainDesktop Desktop);
  const TMainDesktop& Desktop() const { return FDesktop; }
  void ShowForm(TMainForm Entry);
  void Clients1Click() { ShowForm(TMainForm::mfClients); }
  void Projects1Click() { ShowForm(TMainForm::mfProjects); }
  void BillingRates1Click() { ShowForm(TMainForm::mfBillingRates); }
  void Options1Click() { ShowForm(TMainForm::mfOptions); }
  void ReportingClick() { ShowForm(TMainForm::mfReporting); }
  void ClientTimeSheetWizard1Click() { ShowForm(TMainForm::mfTimeSheetWizard); }
  void BackupData1Click() { ShowForm(TMainForm::mfBackupData); }
  void RestoreBackup1Click() { ShowForm(TMainForm::mfRestoreBackup); }
  void About1Click() { ShowForm(TMainForm::mfAbout); }
  void HelpTopics1Click();
  void CheckforUpdate1Click();
  void Toolbar1Click();
  void Statusbar1Click();
  void TrayMenuPopup();
  void Start1Click() { StartBtnClick(); }
  void Stop1Click() { StartBtnClick(); }
  void SelectProject1Click();
  void Exit1Click();
  void Exit2Click() { close(); }
  void TrayIconDblClick();
  void TrayIconMinimize();
  // Whether the window shows at start ("StartupMin" off, or no tray to
  // come back from).
  bool TrayIconStartup();
  void OptionTimerTimer();
  // Shows a balloon through the desktop's balloons; when none takes it
  // (no tray, no notification service), the status bar shows the message.
  void Notify(const std::string& Title, const std::string& Text, TBalloonIcon Icon, int DisplayMs);
  // Where the window's messages go (the forms report through it too).
  TDialogs& Dialogs() const { return FDialogs; }
  // The desktop session ends, or the program is told to end: a timed
  // activity is stored as STOP and Yes store it, without STOP's questions
  // (the minimum length, notes that lose characters). When one of them is
  // up, the STOP that asked it takes Yes for every answer, whatever the
  // dialog returns (it is about to be closed).
  void SessionEnding();
  // The activity being timed when the program ends (a STOP at the session's
  // end could not store it): what it is (project, start, stop, length,
  // notes) and why it was not stored, for standard error; empty when no
  // activity is timed.
  std::string UnstoredActivityText() const;
  // The activity a STOP at the session's end stored with "?" in place of
  // characters its notes cannot hold (nobody was there to agree): what it
  // is and its notes as typed, for standard error, so that they are not
  // lost without a word; empty when none was.
  const std::string& ReplacedNotesText() const { return FReplacedNotesText; }
  // "Skin": the Fusion style with the application's palette; off, the
  // platform's style.
  void ApplySkin(bool Active);

  QMenu* TrayMenu() const { return FTrayMenu; }
  QAction* Start1() const { return FStart1; }
  QAction* Stop1() const { return FStop1; }
  QAction* SelectProject1() const { return FSelectProject1; }
  QAction* Exit1() const { return FExit1; }
  QAction* Exit2() const { return FExit2; }
  QAction* Toolbar1() const { return FToolbar1; }
  QAction* Statusbar1() const { return FStatusbar1; }
  QAction* HelpTopics1() const { return FHelpTopics1; }
  QAction* CheckforUpdate1() const { return FCheckforUpdate1; }
  QAction* FormAction(TMainForm Entry) const;
  QToolBar* HRLControlBar() const { return FHRLControlBar; }

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void BuildControls();
  void ReadToolSettings();
  void WriteToolSettings();
  void ShowTimingState(bool Timing);
  void SetTrayHint(const std::string& Text);
  void SetTrayIconIndex(int Index);
  // Asks one of STOP's questions (Ask: the dialog; true for Yes); Yes
  // without asking while the session ends, and Yes when it ends while the
  // question is up.
  bool AskStopQuestion(const std::function<bool()>& Ask);
  // STOP's save; false (error shown, insert cancelled) when it failed.
  // ActivityID: the stored activity's key (0 when unknown).
  bool SaveActivity(std::int32_t& ActivityID);
  // The timed activity for standard error: Head, then its project, start,
  // Stop, length and notes as typed, a line each.
  std::string TimedActivityText(const std::string& Head, TDateTime Stop) const;
  // The activity list's FROM and WHERE lines: the project and the period
  // chosen, as of now.
  std::vector<std::string> ActivityListFilter() const;
  // After STOP: the list as a reread would show it, without rereading it
  // when its filter still reads the same. ListStoredActivity adds the
  // activity STOP stored (key 0: unknown, the list is read anew);
  // ListUnchanged follows a STOP that stored nothing.
  void ListStoredActivity(std::int32_t ActivityID);
  void ListUnchanged();
  // Makes the first row current and shows its notes; an empty list clears
  // the memo.
  void ShowFirstActivity();
  // Shows the notes of a listed activity in the memo, unless it holds the
  // notes of the activity being timed.
  void ShowListedNotes(const QString& Notes);
  // After STOP: the activity STOP stored (its key; 0 unknown, -1 none
  // stored) added to the summary's sums while they are the project's as of
  // today; otherwise the summary is made anew.
  void SummariseStoredActivity(std::int32_t ActivityID);
  void ShowSummary();
  void ResetIdleDisplay();
  void AddProjectItem(const std::string& Title, int ProjectID);
  // Whether the project is listed in the box when idle (status current).
  bool ProjectIsCurrent(int ProjectID) const;
  std::string ProjectText() const;
  void BuildFrame();
  // Hides the window in the tray (with a tray host) or minimises it.
  void MinimiseToTray();

  TDM& FDM;
  TDialogs& FDialogs;
  int FTiming = 0;
  TDateTime FActivityStart = 0;
  TDateTime FActivityStop = 0;
  TCurrency FDefaultRate = 0;
  // The title of the project being timed (engine text), as last listed:
  // the box shows it while timing even when the project is no longer
  // current, or gone.
  std::string FTimedTitle;
  // The memo holds the timed activity's notes: from START until its STOP
  // stored it (or was told not to).
  bool FTimedNotes = false;
  // Why the last STOP of the timed activity could not store it (UTF-8);
  // empty when none failed.
  std::string FSaveError;
  // See ReplacedNotesText.
  std::string FReplacedNotesText;
  bool FExitRequested = false;
  // The "Tools" key the toolbar follows; kept so that it is written back.
  bool FToolbarShown = true;
  std::string FUserNameText;
  int FProjectTag = 0;
  // The filter the activity list was read with.
  std::vector<std::string> FListFilter;
  // The summary's sums as last shown.
  std::unique_ptr<TProjectSummary> FSummary;
  std::string FTrayHint;
  int FTrayIconIndex = 0;
  std::function<void(const std::string&)> FActivityDetailsEditor;

  THTMLButton* FStartBtn = nullptr;
  QComboBox* FProjectComboBox = nullptr;
  QLineEdit* FFromEdit = nullptr;
  QPlainTextEdit* FActivityMemo = nullptr;
  TActivityGrid* FActivityGrid = nullptr;
  QGroupBox* FActivityRadioBox = nullptr;
  QButtonGroup* FActivityRadioGroup = nullptr;
  QLabel* FActivityTimeLabel = nullptr;
  THTMLText* FProjectHTMLText = nullptr;
  QLabel* FHourlyRateLabel = nullptr;
  QLabel* FTimeLabels[6] = {};
  QLabel* FAmountLabels[6] = {};
  QLabel* FStatusPanels[5] = {};
  QTimer* FMainTimer = nullptr;
  QTimer* FOptionTimer = nullptr;
  QSystemTrayIcon* FTrayIcon = nullptr;

  TMainDesktop FDesktop;
  std::unique_ptr<TBalloons> FOwnBalloons;
  std::unique_ptr<TBalloons> FOwnTrayBalloons;
  std::unique_ptr<TBalloons> FOwnNotifications;
  QDialog* FForms[10] = {};
  QAction* FFormActions[10] = {};
  // STOP's questions are asked; off while the session ends.
  bool FAskStopQuestions = true;
  // A question of STOP is up (its dialog runs).
  bool FStopQuestionUp = false;
  // The session ended while a question of STOP was up: that STOP saves.
  bool FEndedDuringQuestion = false;
  QMenu* FTrayMenu = nullptr;
  QAction* FStart1 = nullptr;
  QAction* FStop1 = nullptr;
  QAction* FSelectProject1 = nullptr;
  QAction* FExit1 = nullptr;
  QAction* FExit2 = nullptr;
  QAction* FToolbar1 = nullptr;
  QAction* FStatusbar1 = nullptr;
  QAction* FHelpTopics1 = nullptr;
  QAction* FCheckforUpdate1 = nullptr;
  QToolBar* FHRLControlBar = nullptr;
};

inline constexpr const char* TrayNoteText =
    "Hourloom is here in the tray.\nDouble click the Stop Watch icon to open\nor right-click for "
    "menu!";

}  // namespace vorlex
