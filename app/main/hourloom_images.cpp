/*
 * Paints small pictures with QPainter, without loading image files. The public functions turn an
 * image number into a shape and pass it to Draw, which paints it on a transparent pixmap with
 * coordinates that are fractions of the size, so one description serves several sizes. The same
 * number can mean different shapes, as the size picks the list and the HTML and tray functions
 * have mappings of their own. Nothing is cached: each call paints anew, so a caller that needs an
 * image often should keep it.
 */
#include "app/main/hourloom_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace vorlex {

namespace {

enum class TShape { Play, Stop, Page, Dots, Clock, Globe, Envelope, Bell, Person };

TShape ShapeOf(int Index, int Size) {
  // From 32 pixels up the numbers follow another list: 0 is play and 1 stop, while at 16 pixels 5
  // is play and 4 stop. Unknown numbers show the clock in both.
  if (Size >= 32) return Index == 1 ? TShape::Stop : Index == 0 ? TShape::Play : TShape::Clock;
  switch (Index) {
    case 4:
      return TShape::Stop;
    case 5:
      return TShape::Play;
    case 6:
      return TShape::Page;
    case 11:
      return TShape::Bell;
    case 16:
      return TShape::Dots;
    case 19:
      return TShape::Person;
    default:
      return TShape::Clock;
  }
}

QPixmap Draw(TShape Shape, int Size) {
  QPixmap Image(Size, Size);
  // A new pixmap's content is undefined until it is filled; transparent lets the background show
  // round the shape.
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  const qreal S = Size;
  const QRectF Disc(S * 0.06, S * 0.06, S * 0.88, S * 0.88);
  switch (Shape) {
    case TShape::Play: {
      P.setPen(Qt::NoPen);
      P.setBrush(QColor(0x2e, 0x9d, 0x3f));
      P.drawEllipse(Disc);
      P.setBrush(Qt::white);
      P.drawPolygon(QPolygonF(
          {QPointF(S * 0.38, S * 0.27), QPointF(S * 0.38, S * 0.73), QPointF(S * 0.75, S * 0.5)}));
      break;
    }
    case TShape::Stop:
      P.setPen(Qt::NoPen);
      P.setBrush(QColor(0xd0, 0x21, 0x21));
      P.drawEllipse(Disc);
      P.setBrush(Qt::white);
      P.drawRect(QRectF(S * 0.32, S * 0.32, S * 0.36, S * 0.36));
      break;
    case TShape::Page:
      P.setPen(QPen(QColor(0x55, 0x55, 0x55), S / 16));
      P.setBrush(QColor(0xf4, 0xf4, 0xf4));
      P.drawRect(QRectF(S * 0.2, S * 0.1, S * 0.6, S * 0.8));
      for (int Line = 0; Line < 3; ++Line)
        P.drawLine(QPointF(S * 0.32, S * (0.32 + Line * 0.18)),
                   QPointF(S * 0.68, S * (0.32 + Line * 0.18)));
      break;
    case TShape::Dots:
      P.setPen(Qt::NoPen);
      P.setBrush(QColor(0x33, 0x33, 0x33));
      for (int Dot = 0; Dot < 3; ++Dot)
        P.drawEllipse(QPointF(S * (0.22 + Dot * 0.28), S * 0.55), S * 0.09, S * 0.09);
      break;
    case TShape::Clock:
      P.setPen(QPen(QColor(0x2a, 0x4d, 0x8f), S / 12));
      P.setBrush(Qt::white);
      P.drawEllipse(Disc);
      P.drawLine(QPointF(S * 0.5, S * 0.5), QPointF(S * 0.5, S * 0.24));
      P.drawLine(QPointF(S * 0.5, S * 0.5), QPointF(S * 0.7, S * 0.6));
      break;
    case TShape::Globe:
      P.setPen(QPen(QColor(0x1f, 0x6f, 0xb2), S / 14));
      P.setBrush(QColor(0xdc, 0xec, 0xfa));
      P.drawEllipse(Disc);
      P.setBrush(Qt::NoBrush);
      P.drawEllipse(QRectF(S * 0.3, S * 0.06, S * 0.4, S * 0.88));
      P.drawLine(QPointF(S * 0.06, S * 0.5), QPointF(S * 0.94, S * 0.5));
      P.drawLine(QPointF(S * 0.5, S * 0.06), QPointF(S * 0.5, S * 0.94));
      break;
    case TShape::Bell: {
      P.setPen(QPen(QColor(0x8a, 0x6d, 0x00), S / 16));
      P.setBrush(QColor(0xf2, 0xc2, 0x1b));
      QPainterPath Body;
      Body.moveTo(S * 0.2, S * 0.72);
      Body.cubicTo(S * 0.3, S * 0.6, S * 0.22, S * 0.14, S * 0.5, S * 0.14);
      Body.cubicTo(S * 0.78, S * 0.14, S * 0.7, S * 0.6, S * 0.8, S * 0.72);
      Body.closeSubpath();
      P.drawPath(Body);
      P.drawEllipse(QPointF(S * 0.5, S * 0.8), S * 0.08, S * 0.08);
      break;
    }
    case TShape::Person:
      P.setPen(Qt::NoPen);
      P.setBrush(QColor(0x3a, 0x6e, 0xa5));
      P.drawEllipse(QPointF(S * 0.5, S * 0.3), S * 0.18, S * 0.18);
      // Qt counts arc angles in sixteenths of a degree, so this is the upper half of an ellipse.
      // At 16 pixels the whole ellipse would reach from 8.3 down to 21.1, but the chord ends at
      // its middle, 14.7, inside the image.
      P.drawChord(QRectF(S * 0.16, S * 0.52, S * 0.68, S * 0.8), 0, 180 * 16);
      break;
    case TShape::Envelope: {
      const QRectF Body(S * 0.06, S * 0.2, S * 0.88, S * 0.6);
      P.setPen(QPen(QColor(0x8a, 0x5a, 0x12), S / 14));
      P.setBrush(QColor(0xfb, 0xf1, 0xd8));
      P.drawRect(Body);
      P.drawPolyline(QPolygonF({Body.topLeft(), QPointF(S * 0.5, S * 0.55), Body.topRight()}));
      break;
    }
  }
  return Image;
}

}  // namespace

QPixmap HourloomImage(int Index, int Size) {
  return Draw(ShapeOf(Index, Size), Size);
}

QPixmap HourloomImageByName(const QString& Name, int Size) {
  if (!Name.startsWith(QStringLiteral("idx:"), Qt::CaseInsensitive)) return {};
  bool Ok = false;
  // For "IDX:5" the rest is 5; for "idx:" alone or "idx:5a" toInt fails and the result is a null
  // pixmap.
  const int Index = Name.mid(4).toInt(&Ok);
  return Ok ? HourloomImage(Index, Size) : QPixmap();
}

QPixmap HourloomHTMLImage(int Index, int Size) {
  return Draw(Index == 1 ? TShape::Envelope : TShape::Globe, Size);
}

QPixmap HourloomTrayImage(int Index) {
  // Every number but 1 gives the clock, so an unknown number looks like idle.
  return Draw(Index == 1 ? TShape::Play : TShape::Clock, 32);
}

}  // namespace vorlex
