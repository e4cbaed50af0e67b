/*
 * Copies the session's table names into a plain vector and guards the application's wait cursor
 * for a scope.
 */
#include "app/forms/backup/backup_common.h"

#include <QApplication>

#include "app/data/data_module.h"
#include "engine/components/session/vorlex_session.h"
#include "platform/data/strings.h"

namespace vorlex {

std::vector<std::string> TallybookTableNames(TDM& DM) {
  TVORLEXDatabase& Database = DM.TallybookDatabase();
  TStringList List;
  Database.GetSession()->GetTableNames(Database.GetDatabaseName(), List);
  std::vector<std::string> Names;
  for (int Index = 0; Index < List.Count(); ++Index) Names.push_back(List[Index]);
  return Names;
}

TWaitCursor::TWaitCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor() {
  Restore();
}

void TWaitCursor::Restore() {
  // Qt keeps override cursors on a stack, so restoring twice would take off one that another
  // caller set.
  if (!FActive) return;
  FActive = false;
  QApplication::restoreOverrideCursor();
}

}  // namespace vorlex
