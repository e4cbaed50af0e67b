// The application's own images, drawn in code: the image lists that HTML
// captions name as "idx:N" (a 32 x 32 list for the START/STOP button, a
// 16 x 16 list for the grid, details and buttons) and the tray icons.
#pragma once

#include <QPixmap>
#include <QString>

namespace vorlex {

// Image N of the list of the given size (16 or 32).
QPixmap HourloomImage(int Index, int Size);
// "idx:N": the image it names at Size; a null pixmap for any other name.
QPixmap HourloomImageByName(const QString& Name, int Size);
// The link images of the client form: 0 the web site's globe, 1 the e-mail
// envelope.
QPixmap HourloomHTMLImage(int Index, int Size);
// Tray icons: 0 idle, 1 timing.
QPixmap HourloomTrayImage(int Index);

}  // namespace vorlex
