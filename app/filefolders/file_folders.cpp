/*
 * Keeps a map from dialog kind to the folder of the file last chosen, testing a folder when it is
 * asked for rather than when it is stored, so that one deleted meanwhile is passed over.
 */
#include "app/filefolders/file_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <map>

namespace vorlex {

namespace {

std::map<std::string, QString>& Folders() {
  static std::map<std::string, QString> Chosen;
  return Chosen;
}

}  // namespace

QString DocumentsFolder() {
  const QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!Documents.isEmpty() && QFileInfo(Documents).isDir()) return Documents;
  return QDir::homePath();
}

QString FileDialogFolder(const std::string& Kind, const QString& Otherwise) {
  const auto Found = Folders().find(Kind);
  // A folder that is gone keeps its entry and counts again once it is back.
  if (Found != Folders().end() && QFileInfo(Found->second).isDir()) return Found->second;
  if (!Otherwise.isEmpty() && QFileInfo(Otherwise).isDir()) return Otherwise;
  return DocumentsFolder();
}

void RememberFileDialogFolder(const std::string& Kind, const QString& ChosenFile) {
  if (ChosenFile.isEmpty()) return;
  Folders()[Kind] = QFileInfo(ChosenFile).absolutePath();
}

void ForgetFileDialogFolders() {
  Folders().clear();
}

}  // namespace vorlex
