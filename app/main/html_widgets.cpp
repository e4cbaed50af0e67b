/*
 * Shows HTML captions whose images the application draws itself. The button builds a fresh
 * QTextDocument to measure and another to paint, with FillDocument registering the images
 * beforehand; the text view lets Qt ask for each image through loadResource. Both resolve "idx:N"
 * names through HourloomImageByName at the control's own image size.
 */
#include "app/main/html_widgets.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextDocument>
#include <QUrl>

#include "app/main/hourloom_images.h"

namespace vorlex {

namespace {

// A document of the caption with its "idx:N" images registered.
void FillDocument(QTextDocument& Document, const std::string& Html, int ImageSize) {
  const QString Text = QString::fromStdString(Html);
  qsizetype From = 0;
  while ((From = Text.indexOf(QStringLiteral("idx:"), From, Qt::CaseInsensitive)) >= 0) {
    qsizetype End = From + 4;
    while (End < Text.size() && Text[End].isDigit()) ++End;
    const QString Name = Text.mid(From, End - From);
    // Registered before setHtml, so that the document has the image at hand when it is laid out.
    // For "idx:16" the name is six characters long, and the search goes on behind it.
    Document.addResource(QTextDocument::ImageResource, QUrl(Name),
                         HourloomImageByName(Name, ImageSize));
    From = End;
  }
  Document.setHtml(Text);
}

}  // namespace

THTMLButton::THTMLButton(int ImageSize, QWidget* Parent)
    : QPushButton(Parent), FImageSize(ImageSize) {}

void THTMLButton::SetCaption(const std::string& Html) {
  FCaption = Html;
  setAccessibleName(QString::fromStdString(Html));
  // The size hint is measured from the caption, so the layout has to ask for it again.
  updateGeometry();
  update();
}

QSize THTMLButton::sizeHint() const {
  QTextDocument Document;
  FillDocument(Document, FCaption, FImageSize);
  const QSize Text = Document.size().toSize();
  return QSize(std::max(Text.width() + 16, 80), Text.height() + 12);
}

void THTMLButton::paintEvent(QPaintEvent*) {
  QStylePainter Painter(this);
  QStyleOptionButton Option;
  initStyleOption(&Option);
  // The style draws just the button itself; a text left here would show under the HTML.
  Option.text.clear();
  Painter.drawControl(QStyle::CE_PushButton, Option);
  QTextDocument Document;
  FillDocument(Document, FCaption, FImageSize);
  Document.setTextWidth(width());
  const qreal Top = (height() - Document.size().height()) / 2;
  Painter.translate(0, Top);
  QAbstractTextDocumentLayout::PaintContext Context;
  Context.palette = palette();
  if (!isEnabled())
    Context.palette.setColor(QPalette::Text, palette().color(QPalette::Disabled, QPalette::Text));
  Document.documentLayout()->draw(&Painter, Context);
}

THTMLText::THTMLText(int ImageSize, QWidget* Parent) : QTextBrowser(Parent), FImageSize(ImageSize) {
  // A clicked link is reported by signal and does not replace the caption with its target.
  setOpenLinks(false);
}

void THTMLText::SetCaption(const std::string& Html) {
  FCaption = Html;
  setHtml(QString::fromStdString(Html));
}

QVariant THTMLText::loadResource(int Type, const QUrl& Name) {
  if (Type == QTextDocument::ImageResource) {
    const QPixmap Image = HourloomImageByName(Name.toString(), FImageSize);
    // A null pixmap means the name is no "idx:N", so the base class looks it up.
    if (!Image.isNull()) return Image;
  }
  return QTextBrowser::loadResource(Type, Name);
}

}  // namespace vorlex
