// Paints the pages of a prepared report with a QPainter, onto a printer, a
// PDF writer or an image: the painter's device decides the resolution, the
// page's millimetres fill the target rectangle.
#pragma once

#include <QImage>
#include <QRectF>

#include "app/reports/model/prepared_report.h"

class QPainter;
class QPagedPaintDevice;

namespace vorlex {

// Paints one page into Target (device coordinates). Highlight, when not
// null, is a text command of the page drawn marked (the preview's find).
void PaintPage(QPainter& Painter, const TPreparedReport& Report, int Page, const QRectF& Target,
               const TDrawCommand* Highlight = nullptr);

// Paints every page on a paged device (printer or PDF writer), one page per
// sheet, each scaled to the sheet's paint rectangle keeping its proportions.
// Returns false when the painter cannot start on the device.
bool PaintReport(QPagedPaintDevice& Device, const TPreparedReport& Report);

// One page as an image, DotsPerInch wide and high, on white.
QImage PageImage(const TPreparedReport& Report, int Page, double DotsPerInch);

}  // namespace vorlex
