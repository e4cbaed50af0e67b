/*
 * Refills the main window's project box, puts the choice back by position, and then calls the
 * handlers that depend on it.
 */
#include "app/forms/common/main_window_refresh.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <string>

#include "app/main/main_window.h"

namespace vorlex {

void RefreshMainWindow(TMain& Main) {
  QComboBox* Box = Main.ProjectComboBox();
  const int Index = Box->currentIndex();
  Main.UpdateProjectBox();
  // While timing the box already holds the timed project.
  if (Main.Timing() == 0) {
    const QSignalBlocker Blocker(Box);
    // With position 4 chosen and only 3 entries left, the box ends with no choice (-1).
    Box->setCurrentIndex(Index < Box->count() ? Index : -1);
  }
  Main.ProjectComboBoxChange();
  Main.GetProjectSummary(std::to_string(Main.ProjectTag()));
  Main.ActivityRadioGroupClick();
}

}  // namespace vorlex
