/*
 * Asks for a date range in a modal dialog and keeps the answer in fields the caller reads once it
 * has closed. Each show by the program first resets everything to today with no range in use; the
 * check box then enables the pickers, and Show Report copies their dates into the result.
 */
#include "app/forms/report/date_range.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/main/dialogs.h"
#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/os/os_clock.h"

namespace vorlex {
namespace {

// Today by the application's clock (fixed in tests).
QDate Today() {
  int Year = 0, Month = 0, Day = 0;
  DecodeDate(OSLocalDateTime(), Year, Month, Day);
  return QDate(Year, Month, Day);
}

QDateEdit* MakePicker(QWidget* Parent) {
  auto* Picker = new QDateEdit(Parent);
  Picker->setCalendarPopup(true);
  Picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  return Picker;
}

}  // namespace

TDateRange::TDateRange(TDialogs& Dialogs, QWidget* Parent) : QDialog(Parent), FDialogs(Dialogs) {
  setWindowTitle("DateRange");
  setObjectName("DateRange");
  setModal(true);
  auto* Heading = new QLabel("Date Range", this);
  QFont Bold = Heading->font();
  Bold.setBold(true);
  Heading->setFont(Bold);
  FUseDateRangeCheckBox = new QCheckBox("Use Date Range?", this);
  FFromPicker = MakePicker(this);
  FToPicker = MakePicker(this);
  FReportBtn = new QPushButton("Show Report", this);
  FReportBtn->setDefault(true);
  FCancelBtn = new QPushButton("Cancel", this);

  auto* Pickers = new QFormLayout;
  Pickers->addRow("from", FFromPicker);
  Pickers->addRow("to", FToPicker);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(FReportBtn);
  Buttons->addWidget(FCancelBtn);
  auto* Whole = new QVBoxLayout(this);
  Whole->addWidget(Heading);
  Whole->addWidget(FUseDateRangeCheckBox);
  Whole->addLayout(Pickers);
  Whole->addLayout(Buttons);

  connect(FUseDateRangeCheckBox, &QCheckBox::clicked, this,
          [this] { UseDateRangeCheckBoxClick(); });
  connect(FReportBtn, &QPushButton::clicked, this, [this] { ReportBtnClick(); });
  connect(FCancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

void TDateRange::showEvent(QShowEvent* Event) {
  // A spontaneous show comes from the window system, such as a restore after minimizing; resetting
  // then would wipe what the user had entered.
  if (!Event->spontaneous()) FormShow();
  QDialog::showEvent(Event);
}

void TDateRange::FormShow() {
  // Closing by Escape skips CancelBtnClick, so the answer has to be "no" from the start.
  FConfirmed = false;
  // setChecked does not emit clicked, so UseDateRangeCheckBoxClick does not run here; the pickers
  // and the flag are reset by hand below.
  FUseDateRangeCheckBox->setChecked(false);
  FFromPicker->setEnabled(false);
  FToPicker->setEnabled(false);
  FUseDateRange = false;
  const QDate Now = Today();
  FFromPicker->setDate(Now);
  FToPicker->setDate(Now);
}

void TDateRange::UseDateRangeCheckBoxClick() {
  const bool Use = FUseDateRangeCheckBox->isChecked();
  FFromPicker->setEnabled(Use);
  FToPicker->setEnabled(Use);
  FUseDateRange = Use;
}

void TDateRange::ReportBtnClick() {
  // Only a start strictly after the end is refused: 5 May to 5 May passes as a range of one day.
  if (FFromPicker->date() > FToPicker->date()) {
    FDialogs.Warning(this, DateRangeErrorText);
    return;
  }
  FConfirmed = true;
  // The dates are stored only here. After a cancel they still hold those of the last confirmed
  // run, so test Confirmed before reading them.
  FFromDate = FFromPicker->date();
  FToDate = FToPicker->date();
  accept();
}

void TDateRange::CancelBtnClick() {
  FConfirmed = false;
  reject();
}

}  // namespace vorlex
