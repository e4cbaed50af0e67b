// Where the program's file dialogs start: the folder in which the user last
// chose a file of the same kind, else the user's documents folder (the home
// folder when there is none). A kind is a free name ("backup") or a
// dialog's filter ("PDF file (*.pdf)"). Every dialog is given its folder
// explicitly, because the platform's dialogs otherwise share one last folder,
// so that one dialog's folder (the sounds of the options) would become the
// next one's. Nothing here changes the process's current folder. The
// folders are kept while the program runs; UI thread only.
#pragma once

#include <QString>
#include <string>

namespace vorlex {

// The documents folder, or the home folder when the desktop names none that
// exists.
QString DocumentsFolder();

// The folder a dialog of Kind starts in; before the user chose a file of
// that kind, Otherwise when given and present, else the documents folder.
QString FileDialogFolder(const std::string& Kind, const QString& Otherwise = {});

// The user chose ChosenFile in a dialog of Kind: its folder is where the
// next dialog of that kind starts. An empty name (a cancelled dialog)
// changes nothing.
void RememberFileDialogFolder(const std::string& Kind, const QString& ChosenFile);

// Forgets every kind's folder.
void ForgetFileDialogFolders();

}  // namespace vorlex
