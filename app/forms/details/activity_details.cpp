/*
 * Loads one activity row into editing controls and writes it back, or deletes it, with SQL
 * statements keyed by FActivityIDText, which must be set before the dialog is shown. Showing the
 * dialog runs FormShow, which fills the pickers, the rate and the notes; Save reads them back,
 * checks them and updates the row. The helpers at the top convert between the engine's TDateTime,
 * the Qt pickers and the text put into the statement. After a successful write the main window is
 * refreshed and the dialog closes, while a failed one is reported and leaves the dialog open with
 * its contents.
 */
#include "app/forms/details/activity_details.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/data/short_query.h"
#include "app/formatting/number_format.h"
#include "app/formatting/periods.h"
#include "app/forms/details/money_edit.h"
#include "app/main/dialogs.h"
#include "app/main/main_window.h"
#include "app/main/storable_text_prompt.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/literals/date_time_formatting.h"
#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/os/os_text.h"
#include "platform/data/field.h"
#include "platform/dataqt/qt_text.h"

namespace vorlex {

namespace {

// "nn" is the minutes: the engine reads every "m" as the month.
constexpr const char* StoredFormat = "yyyy-mm-dd hh:nn:ss AM/PM";

// Milliseconds are decoded because DecodeTime returns them, then dropped: the pickers work in
// whole seconds.
QDateTime ToQDateTime(TDateTime Value) {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MSec = 0;
  DecodeDate(Value, Year, Month, Day);
  DecodeTime(Value, Hour, Minute, Second, MSec);
  return QDateTime(QDate(Year, Month, Day), QTime(Hour, Minute, Second));
}

// The pickers' date and time as one moment (whole seconds).
TDateTime FromPickers(const QDateEdit* DatePicker, const QTimeEdit* TimePicker) {
  const QDate Date = DatePicker->date();
  const QTime Time = TimePicker->time();
  TDateTime Day = 0, Clock = 0;
  TryEncodeDate(Date.year(), Date.month(), Date.day(), Day);
  TryEncodeTime(Time.hour(), Time.minute(), Time.second(), 0, Clock);
  // A TDateTime counts days, with the time of day as the fraction, so the two parts simply add up:
  // 18:00 contributes 0.75 to its day.
  return Day + Clock;
}

// Gives the text placed between quotes in the UPDATE statement, or an empty string when the value
// can't be formatted.
std::string Stored(TDateTime Value) {
  std::string Text;
  return TryFormatDateTime(StoredFormat, Value, Text) ? Text : std::string();
}

QDateEdit* MakeDatePicker(QWidget* Parent) {
  auto* Picker = new QDateEdit(Parent);
  Picker->setCalendarPopup(true);
  Picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  return Picker;
}

QTimeEdit* MakeTimePicker(QWidget* Parent) {
  auto* Picker = new QTimeEdit(Parent);
  // Seconds are shown because FromPickers reads them back; a format without them would hide part
  // of what gets saved.
  Picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  return Picker;
}

}  // namespace

// Main and Dialogs are kept as references, so both must outlive the dialog. The controls belong to
// Qt's parent tree and are not deleted here.
TActivityDetails::TActivityDetails(TMain& Main, TDialogs& Dialogs, QWidget* Parent)
    : QDialog(Parent), FMain(Main), FDialogs(Dialogs) {
  setWindowTitle(QStringLiteral("Activity Details"));
  auto* Layout = new QVBoxLayout(this);
  auto* Fields = new QFormLayout;
  auto* StartRow = new QHBoxLayout;
  FStartDatePicker = MakeDatePicker(this);
  FStartTimePicker = MakeTimePicker(this);
  StartRow->addWidget(FStartDatePicker);
  StartRow->addWidget(FStartTimePicker);
  Fields->addRow(QStringLiteral("Start"), StartRow);
  auto* StopRow = new QHBoxLayout;
  FStopDatePicker = MakeDatePicker(this);
  FStopTimePicker = MakeTimePicker(this);
  StopRow->addWidget(FStopDatePicker);
  StopRow->addWidget(FStopTimePicker);
  Fields->addRow(QStringLiteral("Stop"), StopRow);
  auto* RateRow = new QHBoxLayout;
  FPerHourEdit = new TMoneyEdit(this);
  FPerHourEdit->setObjectName(QStringLiteral("PerHourEdit"));
  FDefaultRateBtn = new QPushButton(QStringLiteral("Default"), this);
  RateRow->addWidget(FPerHourEdit, 1);
  RateRow->addWidget(FDefaultRateBtn);
  Fields->addRow(QStringLiteral("Per hour"), RateRow);
  Layout->addLayout(Fields);
  FActivityMemo = new QPlainTextEdit(this);
  Layout->addWidget(FActivityMemo, 1);
  auto* Buttons = new QHBoxLayout;
  FDeleteBtn = new QPushButton(QStringLiteral("Delete"), this);
  FSaveBtn = new QPushButton(QStringLiteral("Save"), this);
  FCancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  // Push buttons in a QDialog are auto-default unless told otherwise, and pressing Enter in the
  // rate field would then click one of them.
  FSaveBtn->setAutoDefault(false);
  FCancelBtn->setAutoDefault(false);
  FDeleteBtn->setAutoDefault(false);
  FDefaultRateBtn->setAutoDefault(false);
  Buttons->addWidget(FDeleteBtn);
  Buttons->addStretch(1);
  Buttons->addWidget(FSaveBtn);
  Buttons->addWidget(FCancelBtn);
  Layout->addLayout(Buttons);
  resize(460, 360);

  connect(FPerHourEdit, &QAbstractSpinBox::editingFinished, this, [this] { PerHourEditExit(); });
  connect(FDefaultRateBtn, &QPushButton::clicked, this, [this] { DefaultRateBtnClick(); });
  connect(FSaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  connect(FDeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
  connect(FCancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

void TActivityDetails::showEvent(QShowEvent* Event) {
  // Spontaneous show events come from the window system, for instance when a minimized window is
  // restored. Reloading on those would overwrite edits not yet saved.
  if (!Event->spontaneous()) FormShow();
  QDialog::showEvent(Event);
}

void TActivityDetails::FormShow() {
  auto Query = ShortQuery(true, {"SELECT * FROM activity WHERE activityID = " + FActivityIDText});
  Query->ExecSQL();
  const QDateTime Start = ToQDateTime(Query->FieldByName("activefrom")->AsDateTime());
  const QDateTime Stop = ToQDateTime(Query->FieldByName("activeto")->AsDateTime());
  FStartDatePicker->setDate(Start.date());
  FStartTimePicker->setTime(Start.time());
  FStopDatePicker->setDate(Stop.date());
  FStopTimePicker->setTime(Stop.time());
  const TField* PerHour = Query->FieldByName("perhour");
  // A null rate is shown as 0, and saving then stores 0 in its place.
  FPerHourEdit->SetValue(PerHour->IsNull() ? 0 : PerHour->AsCurrency());
  // Setting the value from code doesn't emit editingFinished, so the Default button is brought up
  // to date by a direct call.
  PerHourEditExit();
  // The notes are stored with CR LF line ends while the editor works with single line feeds.
  // SaveBtnClick makes the opposite replacement, so both must change together.
  FActivityMemo->setPlainText(
      ToQString(TextOf(*Query, "notes")).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Runs after loading and whenever editing of the rate finishes. The button is enabled just while
// the rate differs from the default, and the hint is rebuilt from the current default; the last
// section of its format is the wording for a zero rate.
void TActivityDetails::PerHourEditExit() {
  FDefaultRateBtn->setEnabled(FPerHourEdit->Value() != FMain.DefaultRate());
  FDefaultRateBtn->setToolTip(ToQString("set 'Per hour' to projects default of $" +
                                        FormatCurr("#,##0.00;;Zero ", FMain.DefaultRate())));
}

void TActivityDetails::DefaultRateBtnClick() {
  FPerHourEdit->SetValue(FMain.DefaultRate());
  // The rate now equals the default, which is the case PerHourEditExit would disable the button
  // for.
  FDefaultRateBtn->setEnabled(false);
}

void TActivityDetails::SaveBtnClick() {
  std::string Message = "Please correct the following:\n";
  // A rate typed but not yet confirmed counts as shown.
  FPerHourEdit->interpretText();
  const TDateTime Start = FromPickers(FStartDatePicker, FStartTimePicker);
  const TDateTime Stop = FromPickers(FStopDatePicker, FStopTimePicker);
  // Whole moments are compared, not times alone: 23:00 on one day to 01:00 on the next passes.
  // Equal moments pass too and give an activity of no length.
  if (Start > Stop) {
    Message += "\n - The Start Date/Time is greater than the Stop Date/Time.";
    FDialogs.Warning(this, Message);
    return;
  }
  // The notes are checked before a statement is built; a refusal puts the focus back in the memo
  // and keeps the dialog open.
  if (!ConfirmStorableText(FDialogs, this, FActivityMemo->toPlainText())) {
    FActivityMemo->setFocus();
    return;
  }
  const std::string Notes = FromQString(
      FActivityMemo->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
  try {
    // The notes go as a parameter: a literal of many lines would grow the
    // statement's expression past the engine's depth bound.
    auto Query =
        ShortQuery(true, {"UPDATE activity SET activefrom = '" + Stored(Start) + "', activeto = '" +
                          Stored(Stop) +
                          "', perhour = " + TVORLEXEngine::CurrToAnsiStr(FPerHourEdit->Value()) +
                          ", notes = :notes, totalhoursasdec = " +
                          TVORLEXEngine::FloatToAnsiStr(PeriodToDecimalHours(Stop, Start)) +
                          " WHERE activityID = " + FActivityIDText});
    // The length in decimal hours is stored in the row beside the times, so it has to be
    // recomputed whenever they change; the time sheet wizard multiplies it by perhour without
    // looking at the times.
    Query->ParamByName("notes")->SetAsMemo(Notes);
    Query->ExecSQL();
  } catch (const std::exception& E) {
    FDialogs.Error(this, OSToNativeText(E.what()));
    return;
  }
  // Reached just when the UPDATE succeeded, because the catch block returns.
  FMain.UpdateDetails(FActivityIDText);
  // The list is read anew: the row's button follows its notes.
  RefreshMain();
  accept();
}

void TActivityDetails::DeleteBtnClick() {
  if (!FDialogs.Confirm(this,
                        "Delete this Activity?\n\nWARNING: Once deleted this activity will be "
                        "lost.\n\nClick YES to DELETE the Activity."))
    return;
  try {
    ShortQuery(true, {"DELETE FROM activity WHERE activityID = " + FActivityIDText})->ExecSQL();
  } catch (const std::exception& E) {
    FDialogs.Error(this, OSToNativeText(E.what()));
    return;
  }
  RefreshMain();
  accept();
}

// Has the main window rebuild the summary of its current project, then calls the radio group's
// click handler directly to renew the list under the filter in force.
void TActivityDetails::RefreshMain() {
  FMain.GetProjectSummary(std::to_string(FMain.ProjectTag()));
  FMain.ActivityRadioGroupClick();
}

}  // namespace vorlex
