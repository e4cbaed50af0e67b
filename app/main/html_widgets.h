// Controls whose captions are HTML texts naming the application's images as
// "idx:N": a push button that paints its caption, and a read-only rich-text
// view. Each keeps its caption text exactly as it was given.
#pragma once

#include <QPushButton>
#include <QTextBrowser>
#include <string>

namespace vorlex {

class THTMLButton : public QPushButton {
 public:
  // ImageSize: the size of the image list the caption's "idx:N" names.
  THTMLButton(int ImageSize, QWidget* Parent);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Html);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  int FImageSize;
  std::string FCaption;
};

class THTMLText : public QTextBrowser {
 public:
  THTMLText(int ImageSize, QWidget* Parent);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Html);

 protected:
  QVariant loadResource(int Type, const QUrl& Name) override;

 private:
  int FImageSize;
  std::string FCaption;
};

}  // namespace vorlex
