// A field-bound link label: shows the field's text, as a link when the text
// has an address to open (see link_opener.h), and opens it when clicked.
// A text without a safe address is shown but never opened.
#pragma once

#include <QLabel>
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
  // Opens the shown address, as a click on the link does; whether it did.
  bool Open();

 private:
  void Show(TField* Field);

  TLinkKind FKind;
  std::string FText;
  bool FIsLink = false;
};

}  // namespace vorlex
