/*
 * Shows the field's text or an image as an anchor and opens the address made from that text. Show
 * derives FText and FIsLink together whenever the binding or SetImage calls for it, and the
 * opening, cursor and highlight code relies on that pair. In text mode clicks arrive through
 * QLabel's linkActivated; in image mode the mouse and key handlers catch them, and both ways end
 * in Activate.
 */
#include "platform/dataqt/db_link_label.h"

#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/data/field.h"
#include "platform/dataqt/qt_text.h"

namespace vorlex {

TDBLinkLabel::TDBLinkLabel(TLinkKind Kind, QWidget* Parent)
    : TFieldEditor(Parent, {.Show = [this](TField* Field) { Show(Field); }, .Store = {}}),
      FKind(Kind) {
  // With this on, QLabel would open the href itself and linkActivated would not be emitted.
  setOpenExternalLinks(false);
  setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(this, &QLabel::linkActivated, this, [this](const QString&) { Activate(); });
}

void TDBLinkLabel::SetImage(const QPixmap& Image) {
  FImage = Image;
  if (ShowsImage()) {
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);
    // Leaves 3 pixels on each side: a 32 pixel image at device ratio 2 counts as 16, giving a
    // label of 22.
    setFixedSize(FImage.deviceIndependentSize().toSize() + QSize(6, 6));
    setFrameShape(QFrame::NoFrame);
  } else {
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(0, 0);
    // Undoes setFixedSize, which had set both the minimum and the maximum.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  Show(FBinding.Field());
}

void TDBLinkLabel::Show(TField* Field) {
  FText = Field == nullptr ? std::string() : Field->DisplayText();
  FIsLink = LinkAddress(FKind, FText).has_value();
  const QString Text = ToQString(FText);
  if (ShowsImage()) {
    // The anchor is the image; a text without an address greys it out.
    const QIcon Icon(FImage);
    setPixmap(Icon.pixmap(FImage.deviceIndependentSize().toSize(),
                          FIsLink ? QIcon::Normal : QIcon::Disabled));
    setToolTip(Text);
    setCursor(FIsLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The record can change while the pointer rests on the label, when no leave event comes to
    // drop the highlight.
    if (!FIsLink) SetHighlighted(false);
    return;
  }
  if (FIsLink) {
    // The href is a placeholder: the click opens the address made from the
    // field, never anything the label's markup names.
    setTextFormat(Qt::RichText);
    setText(QStringLiteral("<a href=\"#\">") + Text.toHtmlEscaped() + QStringLiteral("</a>"));
  } else {
    // Plain format keeps a text that looks like markup from being rendered as such.
    setTextFormat(Qt::PlainText);
    setText(Text);
  }
}

bool TDBLinkLabel::Open() {
  return FIsLink && OpenLink(FKind, FText);
}

void TDBLinkLabel::Activate() {
  if (!FIsLink) return;
  // Captures a copy of the text, since the opener may fail after the label has moved on to another
  // record.
  OpenLink(FKind, FText, this, [this, Text = FText](const std::string& Reason) {
    if (FOnOpenFailed) FOnOpenFailed(Text, Reason);
  });
}

void TDBLinkLabel::SetHighlighted(bool Value) {
  if (FHighlighted == Value) return;
  FHighlighted = Value;
  setFrameShape(Value ? QFrame::Panel : QFrame::NoFrame);
  setFrameShadow(QFrame::Raised);
  setBackgroundRole(Value ? QPalette::Highlight : QPalette::Window);
  setAutoFillBackground(Value);
}

void TDBLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
  QLabel::mouseReleaseEvent(Event);
  // Releasing outside the label cancels the click. Text mode is left out because linkActivated
  // already handles it there.
  if (ShowsImage() && Event->button() == Qt::LeftButton &&
      rect().contains(Event->position().toPoint()))
    Activate();
}

void TDBLinkLabel::keyPressEvent(QKeyEvent* Event) {
  const int Key = Event->key();
  if (ShowsImage() && (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Space)) {
    Event->accept();
    Activate();
    return;
  }
  QLabel::keyPressEvent(Event);
}

void TDBLinkLabel::enterEvent(QEnterEvent* Event) {
  QLabel::enterEvent(Event);
  if (ShowsImage()) SetHighlighted(FIsLink);
}

void TDBLinkLabel::leaveEvent(QEvent* Event) {
  QLabel::leaveEvent(Event);
  SetHighlighted(false);
}

}  // namespace vorlex
