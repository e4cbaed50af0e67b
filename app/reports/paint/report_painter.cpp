/*
 * Draws prepared pages by turning their millimetres into tenths of a point and letting the
 * painter's transform carry those to the device. PaintPage does the drawing; PaintReport calls it
 * once per sheet and PageImage once on a bitmap, and the two differ in how they work out the
 * target rectangle. Nothing is laid out again here: text lines print as the report holds them.
 */
#include "app/reports/paint/report_painter.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <cmath>

#include "app/reports/model/report_font.h"

namespace vorlex {

void PaintPage(QPainter& Painter, const TPreparedReport& Report, int Page, const QRectF& Target,
               const TDrawCommand* Highlight) {
  // A page number out of range paints nothing and leaves the painter's state alone.
  if (Page < 0 || Page >= static_cast<int>(Report.Pages.size())) return;
  Painter.save();
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setRenderHint(QPainter::TextAntialiasing);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Painter.translate(Target.topLeft());
  // The scale comes from the width alone, so Target must have the page's proportions. A 210 mm
  // page on 2100 pixels gives 10 pixels per millimetre; a 100 mm box becomes about 2835 units and,
  // through the transform, 1000 pixels.
  const double Scale = Target.width() / Report.PageWidth;
  // From here one unit is a tenth of a point: the unit the fonts are sized in.
  Painter.scale(Scale / ReportUnitsPerMm, Scale / ReportUnitsPerMm);
  auto Units = [](const QRectF& Box) {
    return QRectF(Box.left() * ReportUnitsPerMm, Box.top() * ReportUnitsPerMm,
                  Box.width() * ReportUnitsPerMm, Box.height() * ReportUnitsPerMm);
  };
  // Keeps a command that reaches past the page's edge from painting over what lies round Target.
  Painter.setClipRect(Units(QRectF(0, 0, Report.PageWidth, Report.PageHeight)));
  for (const TDrawCommand& Command : Report.Pages[Page].Commands) {
    const QRectF Box = Units(Command.Box);
    switch (Command.Kind) {
      case TDrawKind::Text: {
        // Compared by address: Highlight has to point into this report's own commands, a copy
        // would not match. The fill comes before the text so that it lies behind it.
        if (&Command == Highlight) Painter.fillRect(Box, QColor(255, 230, 120));
        const QFont Font = ReportFont(Command.Style);
        Painter.setFont(Font);
        Painter.setPen(Qt::black);
        const QFontMetricsF Layout(Font);
        const double LineHeight = Layout.lineSpacing();
        // drawText takes the baseline, not the top, so the first line starts one ascent below the
        // box's top.
        double Baseline = Box.top() + Layout.ascent();
        for (const QString& Line : Command.Lines) {
          const double Width = Layout.horizontalAdvance(Line);
          double X = Box.left();
          if (Command.Style.Align == TTextAlign::Center) X += (Box.width() - Width) / 2;
          if (Command.Style.Align == TTextAlign::Right) X += Box.width() - Width;
          Painter.drawText(QPointF(X, Baseline), Line);
          Baseline += LineHeight;
        }
        break;
      }
      case TDrawKind::Line:
        Painter.setPen(QPen(Qt::black, Command.LineWidth * ReportUnitsPerMm));
        Painter.drawLine(Box.topLeft(), Box.bottomRight());
        break;
      case TDrawKind::Box:
        Painter.setPen(QPen(Qt::black, Command.LineWidth * ReportUnitsPerMm));
        Painter.setBrush(Qt::NoBrush);
        Painter.drawRect(Box);
        break;
      case TDrawKind::Picture: {
        if (Command.Picture.isNull()) break;
        QSizeF Size = Command.Picture.size();
        // A 400 by 200 picture in a square box of 100 becomes 100 by 50, placed at the box's top
        // left.
        Size.scale(Box.size(), Qt::KeepAspectRatio);
        Painter.drawImage(QRectF(Box.topLeft(), Size), Command.Picture);
        break;
      }
    }
  }
  Painter.restore();
}

bool PaintReport(QPagedPaintDevice& Device, const TPreparedReport& Report) {
  QPainter Painter;
  if (!Painter.begin(&Device)) return false;
  for (int Page = 0; Page < static_cast<int>(Report.Pages.size()); ++Page) {
    // The device already stands on its first page after begin, so a new one is asked for from the
    // second page on.
    if (Page > 0) Device.newPage();
    const QRectF Paint = QRectF(0, 0, Device.width(), Device.height());
    QSizeF Size(Report.PageWidth, Report.PageHeight);
    Size.scale(Paint.size(), Qt::KeepAspectRatio);
    PaintPage(Painter, Report, Page, QRectF(Paint.topLeft(), Size));
  }
  return Painter.end();
}

QImage PageImage(const TPreparedReport& Report, int Page, double DotsPerInch) {
  // A 210 by 297 mm page at 96 dots per inch gives 794 by 1123 pixels.
  const int Width = static_cast<int>(std::lround(Report.PageWidth / 25.4 * DotsPerInch));
  const int Height = static_cast<int>(std::lround(Report.PageHeight / 25.4 * DotsPerInch));
  QImage Image(Width, Height, QImage::Format_RGB32);
  Image.setDotsPerMeterX(static_cast<int>(std::lround(DotsPerInch / 0.0254)));
  Image.setDotsPerMeterY(static_cast<int>(std::lround(DotsPerInch / 0.0254)));
  Image.fill(Qt::white);
  QPainter Painter(&Image);
  PaintPage(Painter, Report, Page, QRectF(0, 0, Width, Height));
  return Image;
}

}  // namespace vorlex
