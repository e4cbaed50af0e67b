// TAboutBox: the product's name and version, a notice naming the company,
// the operating system and a link to the product's web site, which opens
// only through the safe link opener; when the desktop cannot open it, the
// box says so under the link, on lines of its own, and grows to hold it.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace vorlex {

// What the build says of the product.
struct TProductInfo {
  std::string ProductName;
  std::string Version;
  std::string Company;
  std::string WebSite;
};
TProductInfo BuildProductInfo();

class TAboutBox : public QDialog {
 public:
  explicit TAboutBox(QWidget* Parent = nullptr);

  void OKBtnClick() { accept(); }
  // Opens the web site's link, as a click on it does; whether it was
  // handed to the desktop. A failure shows in LinkNotice.
  bool AboutTextLinkClick(const QString& Link);

  QLabel* ProgramLabel() const { return FProgramLabel; }
  QLabel* NoticeLabel() const { return FNoticeLabel; }
  QLabel* OpSystemLabel() const { return FOpSystemLabel; }
  QLabel* AboutText() const { return FAboutText; }
  // Hidden until the desktop fails to open the link.
  QLabel* LinkNotice() const { return FLinkNotice; }
  QPushButton* OKBtn() const { return FOKBtn; }

 private:
  QLabel* FProgramLabel = nullptr;
  QLabel* FNoticeLabel = nullptr;
  QLabel* FOpSystemLabel = nullptr;
  QLabel* FAboutImage = nullptr;
  QLabel* FAboutText = nullptr;
  QLabel* FLinkNotice = nullptr;
  QPushButton* FOKBtn = nullptr;
};

}  // namespace vorlex
