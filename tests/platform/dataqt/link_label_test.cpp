// The link label hands the desktop only web and e-mail addresses made from
// a field's text; any other scheme is shown but never opened. A desktop
// program started for it blocks no signal, whatever its starter blocks.
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/field.h"
#include "platform/dataqt/db_link_label.h"
#include "platform/dataqt/link_opener.h"
#include "tests/platform/dataqt/qt_fixture.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

// Opened is the address a click must hand over; nullopt means the text is shown but makes no link.
struct TLinkCase {
  TLinkKind Kind;
  std::string FieldText;
  std::optional<std::string> Opened;
};

class LinkLabelTest : public DataQtTest {
 public:
  void SetUp() override {
    DataQtTest::SetUp();
    // A click only records its address here. The lambda holds this, so TearDown must put the
    // previous opener back before the fixture goes.
    Previous = SetLinkOpener([this](const std::string& Address) {
      Opened.push_back(Address);
      return true;
    });
  }
  void TearDown() override {
    SetLinkOpener(Previous);
    DataQtTest::TearDown();
  }

  TLinkOpener Previous;
  std::vector<std::string> Opened;
};

TEST_F(LinkLabelTest, OnlyWebAndMailAddressesReachTheDesktop) {
  const std::vector<TLinkCase> Cases = {
      {TLinkKind::lkWeb, "example.com", "http://example.com"},
      {TLinkKind::lkWeb, "www.example.com/a b", "http://www.example.com/a%20b"},
      {TLinkKind::lkWeb, "https://x", "https://x"},
      {TLinkKind::lkWeb, "HTTP://Example.com/p?q=1", "http://example.com/p?q=1"},
      {TLinkKind::lkWeb, "localhost:8080/app", "http://localhost:8080/app"},
      {TLinkKind::lkWeb, "javascript:x", std::nullopt},
      {TLinkKind::lkWeb, "JavaScript:alert(1)", std::nullopt},
      {TLinkKind::lkWeb, "file:///etc", std::nullopt},
      {TLinkKind::lkWeb, "/usr/bin/xterm", std::nullopt},
      {TLinkKind::lkWeb, "C:\\Windows\\notepad.exe", std::nullopt},
      {TLinkKind::lkWeb, "ftp://example.com", std::nullopt},
      {TLinkKind::lkWeb, "", std::nullopt},
      {TLinkKind::lkMail, "ann@example.com", "mailto:ann@example.com"},
      {TLinkKind::lkMail, "ann smith@example.com", "mailto:ann%20smith@example.com"},
      {TLinkKind::lkMail, "a@x.com?attach=/etc/passwd",
       "mailto:a@x.com%3Fattach%3D%2Fetc%2Fpasswd"},
      {TLinkKind::lkMail, "   ", std::nullopt},
  };
  Run("CREATE TABLE links (id INTEGER, address VARCHAR(60), PRIMARY KEY (id))");
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    // Blank texts get no row, so the loop below checks them through LinkAddress alone.
    if (Cases[I].FieldText.find_first_not_of(' ') == std::string::npos) continue;
    std::string Text;
    // Doubles a quote for the SQL literal, so it's becomes it''s.
    for (char C : Cases[I].FieldText) Text += C == '\'' ? "''" : std::string(1, C);
    Run("INSERT INTO links VALUES (" + std::to_string(I) + ", '" + Text + "')");
  }
  TBound Links = Open("SELECT * FROM links");
  // Both labels follow the same record, so one Locate moves them together and the case's kind
  // picks which one is clicked.
  auto* Web = Editor<TDBLinkLabel>(Links, "address", TLinkKind::lkWeb);
  auto* Mail = Editor<TDBLinkLabel>(Links, "address", TLinkKind::lkMail);
  Window->show();

  for (const TLinkCase& Case : Cases) {
    SCOPED_TRACE(Case.FieldText);
    EXPECT_EQ(LinkAddress(Case.Kind, Case.FieldText), Case.Opened);
    if (Case.FieldText.find_first_not_of(' ') == std::string::npos) continue;
    ASSERT_TRUE(Links.DataSet->Locate("address", Variant(Case.FieldText), {}));
    TDBLinkLabel& Label = Case.Kind == TLinkKind::lkWeb ? *Web : *Mail;
    // Shown either way; a link only with an address.
    EXPECT_EQ(Label.FieldText(), Case.FieldText);
    EXPECT_EQ(Label.IsLink(), Case.Opened.has_value());
    // Drops the earlier cases' addresses, since the comparison is with the whole list.
    Opened.clear();
    // A click on the label's anchor opens what the field makes, nothing else.
    emit Label.linkActivated(QStringLiteral("javascript:evil"));
    if (Case.Opened)
      EXPECT_EQ(Opened, std::vector<std::string>{*Case.Opened});
    else
      EXPECT_TRUE(Opened.empty());
  }
}

TEST(DesktopProgramTest, AStartedProgramBlocksNoSignalThoughItsStarterDoes) {
  EnsureApplication();
  // As the program does, to take the termination signals from a descriptor.
  sigset_t Termination, Before;
  sigemptyset(&Termination);
  for (int Signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&Termination, Signal);
  // A child process inherits the blocked mask unless it is reset before the program runs. Before
  // keeps the old mask.
  pthread_sigmask(SIG_BLOCK, &Termination, &Before);
  TempDir Dir;
  const std::string Mask = Dir / "mask";
  const bool Started = StartDesktopProgram(
      "sh", {"-c", "grep SigBlk /proc/self/status > '" + Mask + "'"}, nullptr, {});
  QElapsedTimer Timer;
  Timer.start();
  // Lets the program finish writing before its output is read, but waits no longer than about 60
  // seconds.
  while (RunningLinkOpeners() > 0 && Timer.elapsed() < 60000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  // Restored before the first ASSERT, which returns from the test on failure and would leave the
  // signals blocked for later tests.
  pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  ASSERT_TRUE(Started);
  // Signal n is bit n-1 of this hex mask, so SIGHUP (1), SIGINT (2) and SIGTERM (15) left blocked
  // would read 0000000000004003.
  EXPECT_EQ(ReadText(Mask), "SigBlk:\t0000000000000000\n");
}

}  // namespace
}  // namespace vorlex::testing
