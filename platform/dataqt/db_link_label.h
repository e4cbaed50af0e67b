// A field-bound link label: shows the field's text, as a link when the text
// has an address to open (see link_opener.h), and opens it when clicked.
// A text without a safe address is shown but never opened.
//
// With an image the label shows only that image as the anchor, whatever the
// length of the address, so a long address never widens its form; the
// address is the tooltip, and hovering the anchor highlights it. An address
// the desktop cannot open is reported through the failure callback, at once
// when the desktop refuses it, or when its opener ends with a failure, so a
// click is never silently lost.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <functional>
#include <string>

#include "platform/dataqt/field_editor.h"
#include "platform/dataqt/link_opener.h"

namespace vorlex {

class TDBLinkLabel : public TFieldEditor<QLabel> {
 public:
  explicit TDBLinkLabel(TLinkKind Kind, QWidget* Parent = nullptr);
  TLinkKind Kind() const { return FKind; }
  // The field's text as shown, and whether it is shown as a link.
  const std::string& FieldText() const { return FText; }
  bool IsLink() const { return FIsLink; }
  // Opens the shown address; whether the desktop took it.
  bool Open();
  // What a click does: opens the address and, when the desktop refuses it
  // or its opener fails, tells the failure callback (the field's text as
  // shown, and why: empty when the desktop refused it at once).
  void Activate();

  // Shows Image as the anchor in place of the text (a null image: the text).
  void SetImage(const QPixmap& Image);
  bool ShowsImage() const { return !FImage.isNull(); }
  bool Highlighted() const { return FHighlighted; }
  using TOpenFailed = std::function<void(const std::string& FieldText, const std::string& Reason)>;
  void SetOnOpenFailed(TOpenFailed Value) { FOnOpenFailed = std::move(Value); }

 protected:
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void enterEvent(QEnterEvent* Event) override;
  void leaveEvent(QEvent* Event) override;

 private:
  void Show(TField* Field);
  void SetHighlighted(bool Value);

  TLinkKind FKind;
  std::string FText;
  bool FIsLink = false;
  QPixmap FImage;
  bool FHighlighted = false;
  TOpenFailed FOnOpenFailed;
};

}  // namespace vorlex
