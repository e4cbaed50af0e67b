/*
 * Both directions pass through UTF-8, the form QString reads and writes as a std::string.
 */
#include "platform/dataqt/qt_text.h"

#include "engine/foundation/os/os_text.h"

namespace vorlex {

QString ToQString(const std::string& Text) {
  return QString::fromStdString(OSToNativeText(Text));
}

std::string FromQString(const QString& Text) {
  return OSFromNativeText(Text.toStdString());
}

}  // namespace vorlex
