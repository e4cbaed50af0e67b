/*
 * A spin box for dollar amounts that converts between the double Qt holds and the engine's
 * fixed-point TCurrency, going through whole cents both ways.
 */
#include "app/forms/details/money_edit.h"

#include <cmath>

namespace vorlex {

namespace {
// The largest amount the edit takes: cents stay exact in a double.
constexpr double MaximumAmount = 999999999.99;
}  // namespace

TMoneyEdit::TMoneyEdit(QWidget* Parent) : QDoubleSpinBox(Parent) {
  setPrefix(QStringLiteral("$"));
  setDecimals(2);
  setRange(0, MaximumAmount);
  setGroupSeparatorShown(true);
  setButtonSymbols(QAbstractSpinBox::NoButtons);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // With tracking off, value() keeps the old amount while the user types, until editing ends or
  // interpretText is called.
  setKeyboardTracking(false);
}

QValidator::State TMoneyEdit::validate(QString& Input, int& Position) const {
  const QString Decimal = locale().decimalPoint();
  const QString Group = locale().groupSeparator();
  QString Amount = Input;
  // Input carries the "$" prefix, which the character check below would refuse.
  if (Amount.startsWith(prefix())) Amount.remove(0, prefix().size());
  if (Amount.count(Decimal) > 1) return QValidator::Invalid;
  for (const QChar Character : Amount) {
    if (!Character.isDigit() && Decimal != Character && Group != Character)
      return QValidator::Invalid;
  }
  return QDoubleSpinBox::validate(Input, Position);
}

TCurrency TMoneyEdit::Value() const {
  // Rounding matters: 1.15 * 100 is 114.99999999999999 in a double, and truncation would lose a
  // cent.
  return static_cast<TCurrency>(std::llround(value() * 100.0)) * (CurrencyScale / 100);
}

void TMoneyEdit::SetValue(TCurrency Amount) {
  // Whole cents, halves away from zero, as the edit shows them.
  const TCurrency Step = CurrencyScale / 100;
  // Integer division truncates toward zero, so half a step is added with the amount's own sign. If
  // the scale is 10000, Step is 100 and 12.345 is held as 123450: (123450 + 50) / 100 gives 1235
  // cents.
  const TCurrency Cents = (Amount + (Amount < 0 ? -Step / 2 : Step / 2)) / Step;
  setValue(static_cast<double>(Cents) / 100.0);
}

}  // namespace vorlex
