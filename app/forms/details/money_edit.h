// TMoneyEdit: an edit that holds one amount of money, never negative. It
// shows the amount with the "$" prefix, two decimals and grouping in the
// user's number form, and takes only digits and one decimal separator while
// typed, so the value it hands on is always a number whatever the locale.
#pragma once

#include <QDoubleSpinBox>

#include "engine/foundation/literals/number_text.h"

namespace vorlex {

class TMoneyEdit : public QDoubleSpinBox {
 public:
  explicit TMoneyEdit(QWidget* Parent = nullptr);

  // The amount in whole cents, as the engine's fixed-point value.
  TCurrency Value() const;
  // Shows Amount rounded to cents.
  void SetValue(TCurrency Amount);

 protected:
  // Refuses any character but digits, the group separator and one decimal
  // separator of the edit's locale (no sign: the amount is never negative).
  QValidator::State validate(QString& Input, int& Position) const override;
};

}  // namespace vorlex
