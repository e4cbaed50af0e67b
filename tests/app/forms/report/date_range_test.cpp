// The date range dialog: it opens on today with the range off, the check box
// switches the pickers, a start after the end is refused with the dialog
// left open, and only "Show Report" confirms.

#include "app/forms/report/date_range.h"

#include <QCheckBox>
#include <QDateEdit>

#include "tests/app/forms/forms_fixture.h"

namespace vorlex::testing {
namespace {

using DateRangeTest = FormsTest;

TEST_F(DateRangeTest, OpensOnTodayAndConfirmsOnlyAValidRange) {
  TDateRange Range(Dialogs);
  Range.show();
  EXPECT_EQ(Range.windowTitle(), "DateRange");
  EXPECT_FALSE(Range.UseDateRangeCheckBox()->isChecked());
  EXPECT_FALSE(Range.FromPicker()->isEnabled());
  EXPECT_FALSE(Range.ToPicker()->isEnabled());
  EXPECT_EQ(Range.FromPicker()->date(), QDate(2026, 12, 11));
  EXPECT_EQ(Range.ToPicker()->date(), QDate(2026, 12, 11));

  QTest::mouseClick(Range.UseDateRangeCheckBox(), Qt::LeftButton);
  EXPECT_TRUE(Range.UseDateRange());
  EXPECT_TRUE(Range.FromPicker()->isEnabled());
  Range.FromPicker()->setDate(QDate(2026, 12, 12));
  Press(Range.ReportBtn());
  EXPECT_EQ(LastMessage(), std::string("W:") + DateRangeErrorText);
  EXPECT_TRUE(Range.isVisible());
  EXPECT_FALSE(Range.Confirmed());

  Range.FromPicker()->setDate(QDate(2026, 12, 1));
  Press(Range.ReportBtn());
  EXPECT_FALSE(Range.isVisible());
  EXPECT_TRUE(Range.Confirmed());
  EXPECT_EQ(Range.FromDate(), QDate(2026, 12, 1));
  EXPECT_EQ(Range.ToDate(), QDate(2026, 12, 11));

  // Shown again, it starts over; Cancel confirms nothing.
  Range.show();
  EXPECT_FALSE(Range.UseDateRange());
  EXPECT_FALSE(Range.Confirmed());
  EXPECT_EQ(Range.FromPicker()->date(), QDate(2026, 12, 11));
  Press(Range.CancelBtn());
  EXPECT_FALSE(Range.isVisible());
  EXPECT_FALSE(Range.Confirmed());
}

}  // namespace
}  // namespace vorlex::testing
