// TDateRange: asks for the optional creation-date range of a project
// report. Confirmed tells the caller whether "Show Report" was pressed with
// a valid range; UseDateRange whether the range is to be applied at all.
// A range whose start lies after its end is refused and the dialog stays.
#pragma once

#include <QDate>
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QPushButton;

namespace vorlex {

class TDialogs;

class TDateRange : public QDialog {
 public:
  explicit TDateRange(TDialogs& Dialogs, QWidget* Parent = nullptr);

  void FormShow();
  void UseDateRangeCheckBoxClick();
  void ReportBtnClick();
  void CancelBtnClick();

  bool Confirmed() const { return FConfirmed; }
  bool UseDateRange() const { return FUseDateRange; }
  QDate FromDate() const { return FFromDate; }
  QDate ToDate() const { return FToDate; }

  QDateEdit* FromPicker() const { return FFromPicker; }
  QDateEdit* ToPicker() const { return FToPicker; }
  QCheckBox* UseDateRangeCheckBox() const { return FUseDateRangeCheckBox; }
  QPushButton* ReportBtn() const { return FReportBtn; }
  QPushButton* CancelBtn() const { return FCancelBtn; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  TDialogs& FDialogs;
  bool FConfirmed = false;
  bool FUseDateRange = false;
  QDate FFromDate;
  QDate FToDate;
  QDateEdit* FFromPicker = nullptr;
  QDateEdit* FToPicker = nullptr;
  QCheckBox* FUseDateRangeCheckBox = nullptr;
  QPushButton* FReportBtn = nullptr;
  QPushButton* FCancelBtn = nullptr;
};

inline constexpr const char* DateRangeErrorText =
    "The following errors:\n\n - The From date cannot be greater than the To date!";

}  // namespace vorlex
