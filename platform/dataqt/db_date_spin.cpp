/*
 * Ties a date edit and a spin box to a field through FBinding: Show copies the field into the
 * widget and Store writes it back. User input must pass BeginChange or Refused before it alters
 * the value; the widget's change signal then reports it, unless Showing says the signal came from
 * Show.
 */
#include "platform/dataqt/db_date_spin.h"

#include <QKeyEvent>
#include <climits>
#include <cmath>

#include "platform/data/field.h"
#include "platform/dataqt/edit_keys.h"

namespace vorlex {

namespace {

// Day 0 of TDateTime.
const QDate DateBase(1899, 12, 30);
// Shown blank: a null field.
const QDate NullDate(100, 1, 1);

// Keys that step the value.
bool StepKey(const QKeyEvent& Event) {
  switch (Event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

TDBDateEdit::TDBDateEdit(QWidget* Parent)
    : TFieldEditor(
          Parent,
          {
              .Show =
                  [this](TField* Field) {
                    if (Field == nullptr || Field->IsNull()) {
                      setDate(NullDate);
                      return;
                    }
                    // Floor, not truncation, also suits values before day 0: -0.25 shows as day
                    // -1, and Store finds 0.75 as its time.
                    setDate(DateBase.addDays(static_cast<qint64>(std::floor(Field->AsDateTime()))));
                  },
              .Store =
                  [this](TField* Field) {
                    if (date() == NullDate) {
                      Field->Clear();
                      return;
                    }
                    const TDateTime Old = Field->IsNull() ? 0 : Field->AsDateTime();
                    // With 45000.75 in the field and day 45010 picked, 45010.75 is written. A null
                    // field gets midnight.
                    const TDateTime Time = Old - std::floor(Old);
                    Field->SetAsDateTime(static_cast<TDateTime>(DateBase.daysTo(date())) + Time);
                  },
          }) {
  // Qt shows the special text only at the minimum date, and an empty text would switch that off,
  // hence the single blank.
  setMinimumDate(NullDate);
  setSpecialValueText(QStringLiteral(" "));
  setCalendarPopup(true);
  setDate(NullDate);
  connect(this, &QDateEdit::dateChanged, this, [this](QDate) {
    if (!FBinding.Showing()) FBinding.Changed();
  });
  EditStateChanged();
}

void TDBDateEdit::stepBy(int Steps) {
  // The wheel and the arrow buttons step without a key press, so the binding is asked here too.
  if (!FBinding.BeginChange()) return;
  QDateEdit::stepBy(Steps);
}

void TDBDateEdit::keyPressEvent(QKeyEvent* Event) {
  if (Refused(Event, ChangesText(*Event) || StepKey(*Event))) return;
  QDateEdit::keyPressEvent(Event);
}

TDBSpinBox::TDBSpinBox(QWidget* Parent)
    : TFieldEditor(
          Parent,
          {.Show = [this](TField* Field) { setValue(Field == nullptr ? 0 : Field->AsInteger()); },
           .Store = [this](TField* Field) { Field->SetAsInteger(value()); }}) {
  // Qt's default range of 0 to 99 would clamp field values.
  setRange(INT_MIN, INT_MAX);
  connect(this, &QSpinBox::valueChanged, this, [this](int) {
    if (!FBinding.Showing()) FBinding.Changed();
  });
  EditStateChanged();
}

void TDBSpinBox::stepBy(int Steps) {
  if (!FBinding.BeginChange()) return;
  QSpinBox::stepBy(Steps);
}

void TDBSpinBox::keyPressEvent(QKeyEvent* Event) {
  if (Refused(Event, ChangesText(*Event) || StepKey(*Event))) return;
  QSpinBox::keyPressEvent(Event);
}

}  // namespace vorlex
