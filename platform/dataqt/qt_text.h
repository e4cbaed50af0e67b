// Text between the data-access library and Qt: the library's text is
// Windows-1252 bytes, Qt's is Unicode. A character Windows-1252 lacks
// becomes "?" on the way in.
#pragma once

#include <QString>
#include <string>

namespace vorlex {

QString ToQString(const std::string& Text);
std::string FromQString(const QString& Text);

}  // namespace vorlex
