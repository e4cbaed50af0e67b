// The font of a report text and its measures. Layout and painting both use
// it, so that the lines the layout breaks are the lines that print: the
// font is sized in tenths of a point (pixel size 10 per point) without
// hinting, and the painter draws in that unit on every device.
#pragma once

#include <QFont>

#include "app/reports/model/prepared_report.h"

namespace vorlex {

// Tenths of a point in a millimetre, and the painter's units per millimetre.
inline constexpr double ReportUnitsPerMm = 720.0 / 25.4;

QFont ReportFont(const TTextStyle& Style);

}  // namespace vorlex
