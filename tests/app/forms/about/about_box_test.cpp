/*
 * Drives the about box through its own widgets and checks its texts, its layout and what becomes
 * of a clicked link. The fixture replaces the link opener with one that records addresses and
 * reports success, so no browser starts. The tests of failures use a stub opener with a chosen
 * exit status instead. Its result arrives only after the click has returned, so those tests click,
 * wait for the openers and then read the notice.
 */
#include "app/forms/about/about_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>
#include <filesystem>
#include <vector>

#include "platform/dataqt/link_opener.h"
#include "tests/app/main/app_fixture.h"
#include "tests/app/main/stub_opener.h"

namespace vorlex {
namespace {

// The program's application object and fixed settings; no program runs.
class AboutBoxTest : public testing::AppTest {
 public:
  void SetUp() override {
    AppTest::SetUp();
    // The call hands back the opener it replaces. The new one captures this fixture, so it must
    // not stay installed once the fixture is gone.
    FSaved = SetLinkOpener([this](const std::string& Address) {
      Opened.push_back(Address);
      return true;
    });
  }
  // Undoes SetUp in reverse order.
  void TearDown() override {
    SetLinkOpener(FSaved);
    AppTest::TearDown();
  }

  std::vector<std::string> Opened;

 private:
  TLinkOpener FSaved;
};

TEST_F(AboutBoxTest, ShowsTheBuildsProductAndTheSystem) {
  const TProductInfo Info = BuildProductInfo();
  // With an empty name or version the comparisons below would still pass on a title of just "About
  // ".
  ASSERT_FALSE(Info.ProductName.empty());
  ASSERT_FALSE(Info.Version.empty());
  TAboutBox Box;
  EXPECT_EQ(Box.windowTitle().toStdString(), "About " + Info.ProductName);
  EXPECT_EQ(Box.ProgramLabel()->text().toStdString(),
            Info.ProductName + " version " + Info.Version);
  EXPECT_TRUE(Box.NoticeLabel()->text().contains(QString::fromStdString(Info.Company)));
  EXPECT_EQ(Box.OpSystemLabel()->text(), "Operating System " + QSysInfo::prettyProductName());
  EXPECT_TRUE(Box.AboutText()->text().startsWith("<b>VISIT US ON THE INTERNET</b><br><a href="));
  // If the label opened links itself, Qt would not emit linkActivated and a click would bypass the
  // box's own handling.
  EXPECT_FALSE(Box.AboutText()->openExternalLinks());
  Box.show();
  // Lets pending layout and paint events run before the picture is taken.
  QApplication::processEvents();
  const std::string Path = (std::filesystem::current_path() / "hourloom-about.png").string();
  EXPECT_TRUE(Box.grab().save(QString::fromStdString(Path), "PNG")) << Path;
  QTest::mouseClick(Box.OKBtn(), Qt::LeftButton);
  EXPECT_FALSE(Box.isVisible());
}

// The notice as the user sees it in a shown box: whole (its wrapped text's
// lines fit its rectangle, which lies inside the box) and over no other text
// or button; the box is saved as a picture under Picture.
void ExpectNoticeWhole(TAboutBox& Box, const char* Picture) {
  // A notice that has just appeared changes the layout; its geometry is read only after the
  // pending events have run.
  QApplication::processEvents();
  QLabel* Notice = Box.LinkNotice();
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(Notice->isVisible());
  const QRect Area = Notice->contentsRect();
  // Measures the text wrapped at the label's present width with practically unlimited height, so
  // the result is the height it really needs. A single word wider than the label shows up as too
  // great a width.
  const QRect Needed = QFontMetrics(Notice->font())
                           .boundingRect(QRect(0, 0, Area.width(), 100000),
                                         Qt::TextWordWrap | Qt::AlignLeft, Notice->text());
  EXPECT_LE(Needed.width(), Area.width()) << Notice->text().toStdString();
  EXPECT_LE(Needed.height(), Area.height()) << Notice->text().toStdString();
  // Positions are mapped to the box, since a widget's own coordinates are relative to its parent
  // and could not be compared.
  const QRect Place(Notice->mapTo(&Box, QPoint(0, 0)), Notice->size());
  EXPECT_TRUE(Box.rect().contains(Place))
      << Place.x() << "," << Place.y() << " " << Place.width() << "x" << Place.height() << " in "
      << Box.width() << "x" << Box.height();
  const QWidget* Others[] = {Box.ProgramLabel(), Box.NoticeLabel(), Box.OpSystemLabel(),
                             Box.AboutText(), Box.OKBtn()};
  for (const QWidget* Other : Others) {
    const QRect OtherPlace(Other->mapTo(&Box, QPoint(0, 0)), Other->size());
    EXPECT_FALSE(Place.intersects(OtherPlace)) << Other->metaObject()->className();
  }
  // On lines of its own below the link.
  EXPECT_GE(Place.top(), Box.AboutText()->mapTo(&Box, QPoint(0, Box.AboutText()->height())).y());
  const std::string Path = (std::filesystem::current_path() / Picture).string();
  EXPECT_TRUE(Box.grab().save(QString::fromStdString(Path), "PNG")) << Path;
}

TEST_F(AboutBoxTest, TheLinkOpensOnlyThroughTheSafeOpener) {
  TAboutBox Box;
  const std::string Site = BuildProductInfo().WebSite;
  EXPECT_TRUE(Box.AboutTextLinkClick(QString::fromStdString(Site)));
  // What a label could be handed besides the site's address never opens.
  EXPECT_FALSE(Box.AboutTextLinkClick("javascript:alert(1)"));
  EXPECT_FALSE(Box.AboutTextLinkClick("file:///etc/passwd"));
  // One entry proves that the refused links never reached the opener, not just that the calls
  // returned false.
  EXPECT_EQ(Opened, std::vector<std::string>{Site});
}

TEST_F(AboutBoxTest, TheBoxSaysSoWhenTheDesktopsOpenerFails) {
  TAboutBox Box;
  Box.show();
  const std::string Site = BuildProductInfo().WebSite;
  // The address as the opener receives it; the message and the stub's record are both compared
  // with this form.
  const std::string Address = *LinkAddress(TLinkKind::lkWeb, Site);
  {
    testing::TStubOpener Opener(4);
    // True means the link was accepted, not that it opened: the opener's exit status 4 is not
    // known yet, so the notice must still be hidden before the wait.
    EXPECT_TRUE(Box.AboutTextLinkClick(QString::fromStdString(Site)));
    EXPECT_FALSE(Box.LinkNotice()->isVisible());
    testing::TStubOpener::WaitForOpeners();
    EXPECT_TRUE(Box.LinkNotice()->isVisible());
    EXPECT_EQ(Box.LinkNotice()->text().toStdString(),
              "No default browser found!\n\nxdg-open ended with exit status 4: xdg-open: no method "
              "available for opening '" +
                  Address + "'");
    ExpectNoticeWhole(Box, "hourloom-about-opener-failed.png");
  }
  {
    // A click that opens clears what the last one said.
    testing::TStubOpener Opener(0);
    // The same box is used on purpose, as it still shows the notice of the failed click.
    EXPECT_TRUE(Box.AboutTextLinkClick(QString::fromStdString(Site)));
    testing::TStubOpener::WaitForOpeners();
    EXPECT_FALSE(Box.LinkNotice()->isVisible());
    EXPECT_EQ(Opener.Opened(), std::vector<std::string>{Address});
  }
  {
    // The path does not exist, so nothing can be started. The click still returns true, and the
    // failure is read after the wait like an exit status.
    testing::TStubOpener Opener(0, "/nonexistent/sh");
    EXPECT_TRUE(Box.AboutTextLinkClick(QString::fromStdString(Site)));
    testing::TStubOpener::WaitForOpeners();
    EXPECT_TRUE(Box.LinkNotice()->isVisible());
    // Only the start is compared; the reason in the parentheses is left open.
    EXPECT_TRUE(Box.LinkNotice()->text().startsWith(
        "No default browser found!\n\nxdg-open could not be started ("))
        << Box.LinkNotice()->text().toStdString();
    EXPECT_TRUE(Opener.Opened().empty());
    ExpectNoticeWhole(Box, "hourloom-about-no-opener.png");
  }
  // A link the box cannot hand over says so at once.
  EXPECT_FALSE(Box.AboutTextLinkClick("javascript:alert(1)"));
  // No wait is needed, as a refusal is reported within the call. The exact match also shows that
  // the longer text of the previous failure has been replaced.
  EXPECT_EQ(Box.LinkNotice()->text(), "No default browser found!");
  ExpectNoticeWhole(Box, "hourloom-about-refused.png");
}

}  // namespace
}  // namespace vorlex
