// TMain: the main window, where the user times work. With a current project
// chosen in the project box, START begins timing; the elapsed time shows
// every second in the caption, the tray hint and a label; STOP records one
// activity (start, stop, notes, the project's hourly rate, decimal hours and
// the user name). The left half lists the project's activities for a chosen
// period; the right half shows the project's details and a summary of its
// time and money today, this week, month, quarter, year and in total.
//
// Idle and timing are the two states; only StartStop moves between them.
// While timing, the project box, the list and its period choice are disabled
// and refreshes keep the timed project selected. A STOP whose save fails
// keeps the activity: the error is shown and timing goes on from the same
// start, so that STOP again stores it once.
#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <functional>
#include <memory>
#include <string>

#include "app/main/dialogs.h"
#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/literals/number_text.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;

namespace vorlex {

class TDM;
class THTMLButton;
class THTMLText;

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
  QTableWidget* ActivityGrid() const { return FActivityGrid; }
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

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildControls();
  void ReadToolSettings();
  void WriteToolSettings();
  void ShowTimingState(bool Timing);
  void SetTrayHint(const std::string& Text);
  void SetTrayIconIndex(int Index);
  // STOP's save; false (error shown, insert cancelled) when it failed.
  bool SaveActivity();
  void ResetIdleDisplay();
  void AddProjectItem(const std::string& Title, int ProjectID);
  std::string ProjectText() const;

  TDM& FDM;
  TDialogs& FDialogs;
  int FTiming = 0;
  TDateTime FActivityStart = 0;
  TDateTime FActivityStop = 0;
  TCurrency FDefaultRate = 0;
  bool FExitRequested = false;
  // The "Tools" key the toolbar follows; kept so that it is written back.
  bool FToolbarShown = true;
  std::string FUserNameText;
  int FProjectTag = 0;
  std::string FTrayHint;
  int FTrayIconIndex = 0;
  std::function<void(const std::string&)> FActivityDetailsEditor;

  THTMLButton* FStartBtn = nullptr;
  QComboBox* FProjectComboBox = nullptr;
  QLineEdit* FFromEdit = nullptr;
  QPlainTextEdit* FActivityMemo = nullptr;
  QTableWidget* FActivityGrid = nullptr;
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
};

}  // namespace vorlex
