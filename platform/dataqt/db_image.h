// A field-bound picture: shows the image held in a graphic (or BLOB) field
// and takes one from the clipboard. Ctrl+V or the context menu's Paste
// writes the clipboard's image into the field through the dataset's BLOB
// stream: PNG data on the clipboard is stored byte for byte, any other
// image is stored as PNG. Copy puts the field's bytes on the clipboard,
// Cut copies and clears the field. Changes ask the binding first, so
// AutoEdit and the read-only flags hold as for the other editors.
#pragma once

#include <QByteArray>
#include <QLabel>
#include <string>

class QMenu;

#include "platform/dataqt/field_editor.h"

namespace vorlex {

class TDBImage : public TFieldEditor<QLabel> {
 public:
  explicit TDBImage(QWidget* Parent = nullptr);

  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();
  // The context menu (Cut, Copy, Paste, each enabled when it can act); the
  // caller owns it.
  QMenu* CreateContextMenu();
  // The field's bytes as last shown.
  const QByteArray& Bytes() const { return FBytes; }

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;

 private:
  void Show(TField* Field);
  void Write(const QByteArray& Bytes);

  QByteArray FBytes;
};

}  // namespace vorlex
