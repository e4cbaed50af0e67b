#include "app/forms/about/about_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include "app/main/dialogs.h"
#include "app/main/hourloom_images.h"
#include "platform/dataqt/link_opener.h"

namespace vorlex {

TProductInfo BuildProductInfo() {
  return {HOURLOOM_PRODUCT_NAME, HOURLOOM_VERSION, HOURLOOM_COMPANY, HOURLOOM_WEB_SITE};
}

TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("About..."));
  QPalette White = palette();
  White.setColor(QPalette::Window, Qt::white);
  setPalette(White);
  setAutoFillBackground(true);

  auto* Layout = new QVBoxLayout(this);
  auto* Top = new QHBoxLayout;
  FAboutImage = new QLabel(this);
  // The product's picture: the stopwatch of its tray icon.
  FAboutImage->setPixmap(HourloomTrayImage(0));
  Top->addWidget(FAboutImage, 0, Qt::AlignTop);
  auto* Texts = new QVBoxLayout;
  FProgramLabel = new QLabel(this);
  QFont Bold = FProgramLabel->font();
  Bold.setBold(true);
  FProgramLabel->setFont(Bold);
  FNoticeLabel = new QLabel(this);
  FNoticeLabel->setWordWrap(true);
  FOpSystemLabel = new QLabel(this);
  FAboutText = new QLabel(this);
  FAboutText->setTextFormat(Qt::RichText);
  // Links go to the safe opener, never straight to the desktop.
  FAboutText->setOpenExternalLinks(false);
  FAboutText->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  Texts->addWidget(FProgramLabel);
  Texts->addWidget(FNoticeLabel);
  Texts->addWidget(FOpSystemLabel);
  Texts->addSpacing(8);
  Texts->addWidget(FAboutText);
  FLinkNotice = new QLabel(this);
  FLinkNotice->setWordWrap(true);
  FLinkNotice->setTextFormat(Qt::PlainText);
  QPalette Red = FLinkNotice->palette();
  Red.setColor(QPalette::WindowText, Qt::darkRed);
  FLinkNotice->setPalette(Red);
  FLinkNotice->hide();
  Texts->addWidget(FLinkNotice);
  Top->addLayout(Texts, 1);
  Layout->addLayout(Top);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  FOKBtn = new QPushButton(QStringLiteral("OK"), this);
  Buttons->addWidget(FOKBtn);
  Layout->addLayout(Buttons);
  // The box takes the size its texts need, wrapped ones included, and
  // follows them: when the notice under the link appears (or goes), the box
  // grows (or shrinks) to hold every text whole, none over another. A box
  // the user could make smaller would squeeze the wrapped texts together.
  Layout->setSizeConstraint(QLayout::SetFixedSize);

  // FormCreate.
  const TProductInfo Info = BuildProductInfo();
  const QString Name = QString::fromStdString(Info.ProductName);
  setWindowTitle(QStringLiteral("About ") + Name);
  FProgramLabel->setText(Name + QStringLiteral(" version ") + QString::fromStdString(Info.Version));
  FNoticeLabel->setText(QStringLiteral("This program is made and supported by ") +
                        QString::fromStdString(Info.Company) +
                        QStringLiteral(". All rights reserved."));
  FOpSystemLabel->setText(QStringLiteral("Operating System ") + QSysInfo::prettyProductName());
  const QString Site = QString::fromStdString(Info.WebSite).toHtmlEscaped();
  FAboutText->setText(QStringLiteral("<b>VISIT US ON THE INTERNET</b><br><a href=\"") + Site +
                      QStringLiteral("\">") + Site + QStringLiteral("</a>"));

  connect(FAboutText, &QLabel::linkActivated, this,
          [this](const QString& Link) { AboutTextLinkClick(Link); });
  connect(FOKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

bool TAboutBox::AboutTextLinkClick(const QString& Link) {
  FLinkNotice->hide();
  return OpenLink(TLinkKind::lkWeb, Link.toStdString(), this, [this](const std::string& Reason) {
    FLinkNotice->setText(QString::fromStdString(WithReason(NoBrowserText, Reason)));
    FLinkNotice->show();
  });
}

}  // namespace vorlex
