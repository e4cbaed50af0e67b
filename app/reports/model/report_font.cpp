/*
 * Turns a text style into the font that layout and painting share: 10 points become pixel size
 * 100, and the size is at least 1.
 */
#include "app/reports/model/report_font.h"

#include <cmath>

namespace vorlex {

QFont ReportFont(const TTextStyle& Style) {
  QFont Font(QStringLiteral("DejaVu Sans"));
  Font.setStyleHint(QFont::SansSerif);
  Font.setPixelSize(std::max(1, static_cast<int>(std::lround(Style.Size * 10))));
  Font.setBold(Style.Bold);
  Font.setItalic(Style.Italic);
  Font.setHintingPreference(QFont::PreferNoHinting);
  Font.setKerning(false);
  return Font;
}

}  // namespace vorlex
