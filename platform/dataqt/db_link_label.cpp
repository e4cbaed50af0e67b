#include "platform/dataqt/db_link_label.h"

#include "platform/data/field.h"
#include "platform/dataqt/qt_text.h"

namespace vorlex {

TDBLinkLabel::TDBLinkLabel(TLinkKind Kind, QWidget* Parent)
    : TFieldEditor(Parent, {.Show = [this](TField* Field) { Show(Field); }, .Store = {}}),
      FKind(Kind) {
  setOpenExternalLinks(false);
  setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(this, &QLabel::linkActivated, this, [this](const QString&) { Open(); });
}

void TDBLinkLabel::Show(TField* Field) {
  FText = Field == nullptr ? std::string() : Field->DisplayText();
  FIsLink = LinkAddress(FKind, FText).has_value();
  const QString Text = ToQString(FText);
  if (FIsLink) {
    // The href is a placeholder: the click opens the address made from the
    // field, never anything the label's markup names.
    setTextFormat(Qt::RichText);
    setText(QStringLiteral("<a href=\"#\">") + Text.toHtmlEscaped() + QStringLiteral("</a>"));
  } else {
    setTextFormat(Qt::PlainText);
    setText(Text);
  }
}

bool TDBLinkLabel::Open() {
  return FIsLink && OpenLink(FKind, FText);
}

}  // namespace vorlex
