/*
 * FBytes, the field's bytes as last read, feeds the picture, the clipboard and the menu's enabled
 * states. Show fills it from the field's BLOB stream. Write is the way back into the field: Cut
 * calls it with no bytes, Paste with an image's bytes, and it ends in Show so that label and
 * FBytes match the field again. Keys and menu entries lead to the same three clipboard methods.
 */
#include "platform/dataqt/db_image.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <exception>
#include <memory>

#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/data/prompts.h"

namespace vorlex {

namespace {

const QString PngType = QStringLiteral("image/png");

}  // namespace

// Store stays empty because Write puts a change into the field at once, leaving nothing pending to
// write later.
TDBImage::TDBImage(QWidget* Parent)
    : TFieldEditor(Parent, {.Show = [this](TField* Field) { Show(Field); }, .Store = {}}) {
  setFocusPolicy(Qt::StrongFocus);
  setAlignment(Qt::AlignCenter);
}

void TDBImage::Show(TField* Field) {
  FBytes.clear();
  if (Field != nullptr && Field->IsBlob() && !Field->IsNull()) {
    std::unique_ptr<TStream> Stream = Field->DataSet()->CreateBlobStream(Field, bmRead);
    if (Stream) {
      FBytes.resize(static_cast<qsizetype>(Stream->Size()));
      Stream->Seek(0, TSeekOrigin::soBeginning);
      Stream->ReadBuffer(FBytes.data(), FBytes.size());
    }
  }
  // Bytes that decode to no picture leave the label blank but stay in FBytes, so Copy still offers
  // them.
  QPixmap Picture;
  if (!FBytes.isEmpty() && Picture.loadFromData(FBytes))
    setPixmap(Picture);
  else
    clear();
}

void TDBImage::Write(const QByteArray& Bytes) {
  TField* Field = FBinding.Field();
  if (Field == nullptr || !Field->IsBlob() || !FBinding.BeginChange()) return;
  try {
    if (Bytes.isEmpty()) {
      Field->Clear();
    } else {
      std::unique_ptr<TStream> Stream = Field->DataSet()->CreateBlobStream(Field, bmWrite);
      Stream->WriteBuffer(Bytes.data(), Bytes.size());
    }
  } catch (...) {
    HandleException(nullptr, std::current_exception());
  }
  // The stream tells the field's links when it lets go; show it either way.
  Show(Field);
}

void TDBImage::CopyToClipboard() {
  if (FBytes.isEmpty()) return;
  auto* Data = new QMimeData;
  Data->setData(PngType, FBytes);
  QImage Image;
  // The decoded image goes along for programs that do not take the raw bytes.
  if (Image.loadFromData(FBytes)) Data->setImageData(Image);
  QApplication::clipboard()->setMimeData(Data);
}

void TDBImage::CutToClipboard() {
  if (FBytes.isEmpty()) return;
  // The copy comes first because Write ends in Show, which empties FBytes once the field is
  // cleared.
  CopyToClipboard();
  Write({});
}

void TDBImage::PasteFromClipboard() {
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  if (Data == nullptr) return;
  QByteArray Bytes;
  if (Data->hasFormat(PngType)) {
    Bytes = Data->data(PngType);
  } else if (Data->hasImage()) {
    const QImage Image = qvariant_cast<QImage>(Data->imageData());
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "PNG");
  }
  // Write takes empty bytes as an order to clear the field, so a clipboard that yields no image
  // must stop here.
  if (!Bytes.isEmpty()) Write(Bytes);
}

void TDBImage::keyPressEvent(QKeyEvent* Event) {
  if (Event->matches(QKeySequence::Paste)) {
    PasteFromClipboard();
  } else if (Event->matches(QKeySequence::Copy)) {
    CopyToClipboard();
  } else if (Event->matches(QKeySequence::Cut)) {
    CutToClipboard();
  } else {
    QLabel::keyPressEvent(Event);
    return;
  }
  Event->accept();
}

QMenu* TDBImage::CreateContextMenu() {
  auto* Menu = new QMenu(this);
  // Looks at the flags without calling BeginChange, so merely opening the menu starts no edit.
  const bool Changeable =
      FBinding.Field() != nullptr && !FBinding.ReadOnly() && FBinding.Field()->CanModify();
  QAction* Cut = Menu->addAction(QStringLiteral("Cu&t"), this, [this] { CutToClipboard(); });
  Cut->setEnabled(Changeable && !FBytes.isEmpty());
  QAction* Copy = Menu->addAction(QStringLiteral("&Copy"), this, [this] { CopyToClipboard(); });
  Copy->setEnabled(!FBytes.isEmpty());
  QAction* Paste =
      Menu->addAction(QStringLiteral("&Paste"), this, [this] { PasteFromClipboard(); });
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  Paste->setEnabled(Changeable && Data != nullptr &&
                    (Data->hasImage() || Data->hasFormat(PngType)));
  return Menu;
}

void TDBImage::contextMenuEvent(QContextMenuEvent* Event) {
  // The menu is also a child of this widget; owning it here frees it after each use instead of
  // piling menus up until the widget dies.
  std::unique_ptr<QMenu> Menu(CreateContextMenu());
  Menu->exec(Event->globalPos());
}

}  // namespace vorlex
