// The client form as a user meets it: adding, editing and searching
// clients, the one required field, the refusal to close mid-edit and the
// links, which open only web and e-mail addresses, say so when the desktop
// cannot open them, and take no room from the list however long they are.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <vector>

#include "app/data/data_module.h"
#include "app/forms/clients/client_form.h"
#include "platform/dataqt/db_edit.h"
#include "platform/dataqt/db_grid.h"
#include "platform/dataqt/db_link_label.h"
#include "platform/dataqt/link_opener.h"
#include "tests/app/forms/forms_fixture.h"
#include "tests/app/main/real_questions.h"
#include "tests/app/main/stub_opener.h"

namespace vorlex::testing {
namespace {

// Works the client form through its buttons and edits, then checks the stored table, the recorded
// messages or the list. The form is rebuilt for each test and released before the program it was
// built on.
class ClientFormTest : public FormsTest {
 public:
  void SetUp() override {
    FormsTest::SetUp();
    Start();
    Form = std::make_unique<TClient>(Program->DM(), Dialogs);
  }
  void TearDown() override {
    if (Form->isVisible() && !Form->Editing()) Form->close();
    Form.reset();
    FormsTest::TearDown();
  }
  // Adds a client the way a user would and returns with the form browsing again, provided Save
  // accepts it. Empty arguments are not typed at all, so those fields keep what a new record gives
  // them. Edit(5) holds the e-mail address and Edit(6) the web address.
  void AddClient(const QString& Name, const QString& Email = {}, const QString& Web = {}) {
    Press(Form->AddBtn());
    Type(Form->ClientNameDBEdit(), Name);
    if (!Email.isEmpty()) Type(Form->Edit(5), Email);
    if (!Web.isEmpty()) Type(Form->Edit(6), Web);
    Press(Form->SaveBtn());
  }
  // Reads the first column of each row in grid order, so comparing the result checks the order of
  // the names as well as which ones are listed.
  std::vector<std::string> Shown() {
    std::vector<std::string> Names;
    const auto& Model = Form->ClientDBGrid()->Model();
    for (int Row = 0; Row < Model.rowCount(); ++Row)
      Names.push_back(Model.data(Model.index(Row, 0)).toString().toStdString());
    return Names;
  }

  std::unique_ptr<TClient> Form;
};

TEST_F(ClientFormTest, AClientWithOnlyANameIsSavedAndAnEmptyNameIsRefused) {
  Form->show();
  EXPECT_EQ(Form->windowTitle(), "Client Maintenance");
  EXPECT_FALSE(Form->SaveBtn()->isEnabled());
  Press(Form->AddBtn());
  EXPECT_TRUE(Form->Editing());
  // While a record is edited the list is disabled and the search hidden, so the user cannot move
  // to another record with changes pending.
  EXPECT_FALSE(Form->ClientDBGrid()->isEnabled());
  EXPECT_TRUE(Form->SearchEdit()->isHidden());
  EXPECT_FALSE(Form->AddBtn()->isEnabled());
  // Three blanks count as an empty name; a check for zero length alone would let them through.
  Type(Form->ClientNameDBEdit(), "   ");
  SaveScreen(Form.get(), "client-edit.png");
  Press(Form->SaveBtn());
  EXPECT_EQ(LastMessage(),
            "W:The following fields need correcting:\n\n - Client Name (required field)");
  EXPECT_TRUE(Form->Editing());
  SaveScreen(Form.get(), "client-validation.png");

  // Closing mid-edit is refused, by the button, Escape and the window.
  Press(Form->CloseBtn());
  QTest::keyClick(Form.get(), Qt::Key_Escape);
  Form->close();
  EXPECT_TRUE(Form->isVisible());
  // One refusal for each of the three attempts. The count starts at zero because LastMessage above
  // emptied the list.
  ASSERT_EQ(Dialogs.Messages.size(), 3u);
  EXPECT_EQ(LastMessage(), "W:The current record is still being edited.\n\nPress Save or Cancel");

  Type(Form->ClientNameDBEdit(), "O'Brien & Co");
  Press(Form->SaveBtn());
  EXPECT_EQ(LastMessage(), "(none)");
  EXPECT_FALSE(Form->Editing());
  EXPECT_EQ(Column("SELECT * FROM client", "clientname"), std::vector<std::string>{"O'Brien & Co"});
  // An e-mail address never typed reads back as an empty string.
  EXPECT_EQ(Column("SELECT * FROM client", "email"), std::vector<std::string>{""});
  SaveScreen(Form.get(), "client-browse.png");

  // Edit, then Cancel, changes nothing.
  Press(Form->EditBtn());
  Type(Form->ClientNameDBEdit(), "Other");
  Press(Form->CancelBtn());
  EXPECT_EQ(Column("SELECT * FROM client", "clientname"), std::vector<std::string>{"O'Brien & Co"});
  Press(Form->CloseBtn());
  EXPECT_FALSE(Form->isVisible());
  // Closing also releases the query, which belongs to the data module and outlives the form: it
  // must be left neither open nor filtered.
  EXPECT_FALSE(Program->DM().ClientQuery().Active());
  EXPECT_FALSE(Program->DM().ClientQuery().Filtered());
}

TEST_F(ClientFormTest, EditsHoldAtMostTheColumnsWidth) {
  Form->show();
  Press(Form->AddBtn());
  Type(Form->Edit(2), QString(60, '7'));  // phone is 40 wide
  Type(Form->ClientNameDBEdit(), "Wide");
  Press(Form->SaveBtn());
  // Of the 60 sevens typed the first 40 are stored, and the Save goes through.
  EXPECT_EQ(Column("SELECT * FROM client", "phone"),
            std::vector<std::string>{std::string(40, '7')});
}

TEST_F(ClientFormTest, SearchFindsNamePrefixesInAnyCaseAndShowsAllWhenNothingMatches) {
  Form->show();
  // Mixed capitals let the cases below tell a search that ignores case from an exact one. The
  // names are added in alphabetical order, which is also the order expected in the list.
  for (const char* Name : {"ACME", "Acorn", "actual", "Bee's", "Zed"}) AddClient(Name);
  struct Case {
    const char* Text;
    std::vector<std::string> Expected;
  };
  // "ac" and "AC" must find the same three names, "bee'" carries an apostrophe into the search,
  // and "q" matches nothing, so like the empty text it shows all five.
  const Case Cases[] = {
      {"ac", {"ACME", "Acorn", "actual"}},
      {"AC", {"ACME", "Acorn", "actual"}},
      {"bee'", {"Bee's"}},
      {"q", {"ACME", "Acorn", "actual", "Bee's", "Zed"}},
      {"", {"ACME", "Acorn", "actual", "Bee's", "Zed"}},
  };
  for (const Case& C : Cases) {
    // Each text replaces the one before, so the cases also check that the list widens again after
    // a narrow search.
    Type(Form->SearchEdit(), C.Text);
    EXPECT_EQ(Shown(), C.Expected) << C.Text;
  }
  EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(ClientFormTest, LinksOpenOnlyWebAndMailAddresses) {
  std::vector<std::string> Opened;
  const TLinkOpener Previous = SetLinkOpener([&](const std::string& A) {
    Opened.push_back(A);
    return true;
  });
  Form->show();
  struct Case {
    const char* Email;
    const char* Web;
    bool MailOpens;
    bool WebOpens;
  };
  // An address with a blank still opens as mail, script and file addresses do not open, and a bare
  // host name opens as a web address. The empty e-mail address shows that a link without text
  // opens nothing.
  const Case Cases[] = {
      {"jo blog@example.com", "javascript:x", true, false},
      {"a@example.com", "file:///etc/passwd", true, false},
      {"", "example.com", false, true},
  };
  for (const Case& C : Cases) {
    // Cleared for each case, so the count at the end of the loop covers this client alone.
    Opened.clear();
    // Saving leaves the new client current, so the two links below show its addresses.
    AddClient("Link", C.Email, C.Web);
    EXPECT_EQ(Form->EmailLink()->Open(), C.MailOpens) << C.Email;
    EXPECT_EQ(Form->WebLink()->Open(), C.WebOpens) << C.Web;
    for (const std::string& Address : Opened) {
      EXPECT_TRUE(Address.rfind("mailto:", 0) == 0 || Address.rfind("http://", 0) == 0 ||
                  Address.rfind("https://", 0) == 0)
          << Address;
      EXPECT_EQ(Address.find(' '), std::string::npos) << Address;
    }
    // The two flags add up as 0 or 1 each: the first case expects 1 + 0 = 1 opened address. A
    // refused link must therefore not have called the opener at all.
    EXPECT_EQ(Opened.size(), static_cast<std::size_t>(C.MailOpens + C.WebOpens));
  }
  EXPECT_EQ(Opened.back(), "http://example.com");
  SetLinkOpener(Previous);
}

TEST_F(ClientFormTest, ALongAddressLeavesTheListSearchAndFormWidthsAlone) {
  Form->show();
  AddClient("Short", "a@b.co", "b.co");
  // Pending layout work is run before measuring; otherwise the widths could be those from before
  // the links had any text.
  QApplication::processEvents();
  const int ListWidth = Form->ClientDBGrid()->width();
  const int SearchWidth = Form->SearchEdit()->width();
  const QSize Minimum = Form->minimumSizeHint();

  // 200 characters typed; the edits keep what the columns hold.
  const QString Mail = QString(188, 'm') + "@example.com";
  const QString Web = "www." + QString(196, 'w');
  AddClient("Long", Mail, Web);
  QApplication::processEvents();
  // The column holds 100 characters, so half of what was typed remains. For the mail address these
  // are all "m", with the "@" cut off, and it must still count as a link.
  ASSERT_EQ(Form->EmailLink()->FieldText().size(), 100u);
  EXPECT_EQ(Form->EmailLink()->toolTip(), Mail.left(100));
  EXPECT_EQ(Form->WebLink()->toolTip(), Web.left(100));
  EXPECT_TRUE(Form->EmailLink()->IsLink());
  EXPECT_EQ(Form->ClientDBGrid()->width(), ListWidth);
  EXPECT_EQ(Form->SearchEdit()->width(), SearchWidth);
  // The minimum size must not grow with the text, or a long address would force the whole form
  // wider.
  EXPECT_EQ(Form->minimumSizeHint(), Minimum);
  // The narrowest form still shows the list wider than its columns' titles.
  Form->resize(Form->minimumSize().expandedTo(Minimum));
  QApplication::processEvents();
  EXPECT_GE(Form->ClientDBGrid()->width(), 400);
  EXPECT_GE(Form->SearchEdit()->width(), 150);
  SaveScreen(Form.get(), "client-long-address.png");
}

TEST_F(ClientFormTest, AClickOnALinkTheDesktopCannotOpenSaysSo) {
  std::vector<std::string> Opened;
  // Captured by reference: changing it later switches the installed opener from success to failure
  // without installing another.
  bool Takes = true;
  const TLinkOpener Previous = SetLinkOpener([&](const std::string& A) {
    Opened.push_back(A);
    return Takes;
  });
  Form->show();
  AddClient("Mail", "ann@example.com", "example.com");
  // A real mouse click in the middle of the label, so the label's own click handling is covered
  // and not just Open().
  const auto Click = [](QWidget* Link) {
    QTest::mouseClick(Link, Qt::LeftButton, {}, Link->rect().center());
  };
  Click(Form->EmailLink());
  Click(Form->WebLink());
  // Both addresses arrive in the order clicked, each with its scheme added, and success shows no
  // message.
  EXPECT_EQ(Opened, (std::vector<std::string>{"mailto:ann@example.com", "http://example.com"}));
  EXPECT_TRUE(Dialogs.Messages.empty());

  Takes = false;
  Click(Form->EmailLink());
  // A failed mail link gives a warning that names the address; a failed web link gives an error
  // with a fixed text.
  EXPECT_EQ(LastMessage(), "W:No e-mail program is set up to write to ann@example.com.");
  Click(Form->WebLink());
  EXPECT_EQ(LastMessage(), "E:No default browser found!");
  SetLinkOpener(Previous);
}

TEST_F(ClientFormTest, PastedTextsAreStoredWholeOrAsTheQuestionSaid) {
  Form->show();
  Press(Form->AddBtn());
  // A NUL would end the name's text: it is named, and stored as "?" on Yes,
  // with what follows it. A memo keeps it, and a long text whole.
  const QString WithNul = QString("ab") + QChar(QChar::Null) + "cd";
  Form->ClientNameDBEdit()->setFocus();
  // insert() puts the text in as a paste does, in one piece.
  Form->ClientNameDBEdit()->insert(WithNul);
  const QString Long = WithNul + QString(100000, QLatin1Char('x'));
  Form->ClientCommentsDBMemo()->setFocus();
  Form->ClientCommentsDBMemo()->insertPlainText(Long);
  Press(Form->SaveBtn());
  // Only the name raises a question. The memo holds the same NUL and is stored without one.
  ASSERT_EQ(Dialogs.Messages.size(), 1u) << ::testing::PrintToString(Dialogs.Messages);
  EXPECT_NE(Dialogs.Messages[0].find(" (U+0000)\n"), std::string::npos);
  EXPECT_FALSE(Form->Editing());
  EXPECT_EQ(Column("SELECT * FROM client", "clientname"), std::vector<std::string>{"ab?cd"});
  // toStdString keeps the NUL inside the text, so the comparison covers all 100,005 characters and
  // not just the first two.
  EXPECT_EQ(Column("SELECT * FROM client", "comments"),
            std::vector<std::string>{Long.toStdString()});
  // A name longer than the column is cut as it is pasted: what the edit
  // shows is what is stored.
  Dialogs.Messages.clear();
  Press(Form->EditBtn());
  Form->ClientNameDBEdit()->setFocus();
  // With everything selected, the inserted text replaces the stored name instead of being added to
  // it.
  Form->ClientNameDBEdit()->selectAll();
  Form->ClientNameDBEdit()->insert(QString(500, QLatin1Char('y')));
  // The length left by the cut is not written into the test; what the edit shows is taken as the
  // expected value. This local hides the fixture's Shown() from here on.
  const std::string Shown = Form->ClientNameDBEdit()->text().toStdString();
  Press(Form->SaveBtn());
  EXPECT_TRUE(Dialogs.Messages.empty()) << ::testing::PrintToString(Dialogs.Messages);
  EXPECT_EQ(Column("SELECT * FROM client", "clientname"), std::vector<std::string>{Shown});
}

TEST_F(ClientFormTest, ALinkWhoseOpenerFailsSaysWhyAndOneThatOpensSaysNothing) {
  Form->show();
  AddClient("Mail", "ann@example.com", "example.com");
  const auto Click = [](QWidget* Link) {
    QTest::mouseClick(Link, Qt::LeftButton, {}, Link->rect().center());
  };
  {
    // The stub takes the place of the desktop's opener and ends with exit status 3. The block ends
    // its life before the next stub, with status 0, is set up.
    TStubOpener Opener(3);
    Click(Form->EmailLink());
    // The opener runs as a process of its own and its failure is known only once it has ended, so
    // the wait must come before the message is read.
    TStubOpener::WaitForOpeners();
    EXPECT_EQ(LastMessage(),
              "W:No e-mail program is set up to write to ann@example.com.\n\nxdg-open ended with "
              "exit status 3: xdg-open: no method available for opening 'mailto:ann@example.com'");
    Click(Form->WebLink());
    TStubOpener::WaitForOpeners();
    EXPECT_EQ(LastMessage(),
              "E:No default browser found!\n\nxdg-open ended with exit status 3: xdg-open: no "
              "method available for opening 'http://example.com'");
  }
  {
    TStubOpener Opener(0);
    Click(Form->EmailLink());
    Click(Form->WebLink());
    // Waiting here gives both openers time to record their address, and a late failure time to
    // show up as a message.
    TStubOpener::WaitForOpeners();
    // The two openers run side by side: either may write first.
    std::vector<std::string> Opened = Opener.Opened();
    std::sort(Opened.begin(), Opened.end());
    EXPECT_EQ(Opened, (std::vector<std::string>{"http://example.com", "mailto:ann@example.com"}));
    EXPECT_TRUE(Dialogs.Messages.empty()) << ::testing::PrintToString(Dialogs.Messages);
  }
}

TEST_F(ClientFormTest, TextsWithCharactersTheDatabaseLacksAreStoredOnlyWhenTheUserAgrees) {
  // Save clicked with the focus in the editor, the question a real box.
  Dialogs.OnConfirm = MessageBoxQuestion(Dialogs.Answer);
  Form->show();
  Press(Form->AddBtn());
  // No: the form stays open in the edit, the text as typed, nothing stored.
  Dialogs.Answer = false;
  const QString Name = QString::fromUtf8("\u03a9 \u65e5\u672c");
  TypeText(Form->ClientNameDBEdit(), Name);
  // The focus has to be in the edit before the click, so that leaving the field and saving happen
  // together as they do for a user.
  ASSERT_TRUE(FocusOn(Form->ClientNameDBEdit()));
  UserClick(Form->SaveBtn());
  ASSERT_EQ(Dialogs.Messages.size(), 1u) << ::testing::PrintToString(Dialogs.Messages);
  // Each character is named with its code point, and the blank between them, which can be stored,
  // is not listed.
  EXPECT_NE(Dialogs.Messages[0].find("\u03a9 (U+03A9), \u65e5 (U+65E5), \u672c (U+672C)\n"),
            std::string::npos)
      << Dialogs.Messages[0];
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Form->Editing());
  EXPECT_EQ(Form->ClientNameDBEdit()->text(), Name);
  EXPECT_TRUE(Column("SELECT * FROM client", "clientname").empty());
  SaveScreen(Form.get(), "client-unstorable.png");

  // The name changed, a note stored with "?" at once when the user agrees.
  Dialogs.Messages.clear();
  Type(Form->ClientNameDBEdit(), "Omega");
  TypeText(Form->ClientCommentsDBMemo(), QString::fromUtf8("\u03a9 \u00e9"));
  Dialogs.Answer = true;
  ASSERT_TRUE(FocusOn(Form->ClientCommentsDBMemo()));
  UserClick(Form->SaveBtn());
  EXPECT_EQ(Dialogs.Messages.size(), 1u) << ::testing::PrintToString(Dialogs.Messages);
  EXPECT_FALSE(Form->Editing());
  EXPECT_EQ(Column("SELECT * FROM client", "clientname"), std::vector<std::string>{"Omega"});
  // The e with an acute accent can be stored and comes back as the single byte E9; only the Omega
  // becomes "?".
  EXPECT_EQ(Column("SELECT * FROM client", "comments"), std::vector<std::string>{"? \xe9"});
}

TEST_F(ClientFormTest, OneSaveAsksOneQuestionForTheCharactersOfEveryField) {
  // Three fields lack characters, two of them the same one; Save clicked
  // with the focus in the notes, the question a real box.
  Dialogs.OnConfirm = MessageBoxQuestion(Dialogs.Answer);
  Form->show();
  Press(Form->AddBtn());
  const QString Name = QString::fromUtf8("Beta \u03a9");
  const QString Contact = QString::fromUtf8("\u03a9");
  const QString Notes = QString::fromUtf8("notes \u65e5\u672c");
  TypeText(Form->ClientNameDBEdit(), Name);
  TypeText(Form->Edit(1), Contact);
  Type(Form->Edit(2), "555");
  TypeText(Form->ClientCommentsDBMemo(), Notes);
  // Omega stands in both the name and the contact but is listed once. The characters follow the
  // order of the fields: name, contact, then notes.
  const std::string Question =
      "C:The text holds characters that cannot be stored: \u03a9 (U+03A9), \u65e5 (U+65E5), "
      "\u672c (U+672C)\n\nStore it with \"?\" in their place?\n\nChoose No to go back and "
      "change them.";

  // No: nothing stored, every field as typed, still editing.
  Dialogs.Answer = false;
  ASSERT_TRUE(FocusOn(Form->ClientCommentsDBMemo()));
  UserClick(Form->SaveBtn());
  // Comparing the whole list proves that exactly one question was asked, not one for each field.
  EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{Question});
  EXPECT_TRUE(Form->Editing());
  EXPECT_EQ(Form->ClientNameDBEdit()->text(), Name);
  EXPECT_EQ(Form->Edit(1)->text(), Contact);
  EXPECT_EQ(Form->Edit(2)->text(), "555");
  EXPECT_EQ(Form->ClientCommentsDBMemo()->toPlainText(), Notes);
  EXPECT_TRUE(Column("SELECT * FROM client", "clientname").empty());

  // Yes: the same one question, and the whole record stored once.
  Dialogs.Messages.clear();
  Dialogs.Answer = true;
  ASSERT_TRUE(FocusOn(Form->ClientCommentsDBMemo()));
  // Answering No must not be remembered: the same texts bring the same question again.
  UserClick(Form->SaveBtn());
  EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{Question});
  EXPECT_FALSE(Form->Editing());
  EXPECT_EQ(Column("SELECT * FROM client", "clientname"), std::vector<std::string>{"Beta ?"});
  EXPECT_EQ(Column("SELECT * FROM client", "contactname"), std::vector<std::string>{"?"});
  EXPECT_EQ(Column("SELECT * FROM client", "phone"), std::vector<std::string>{"555"});
  EXPECT_EQ(Column("SELECT * FROM client", "comments"), std::vector<std::string>{"notes ??"});
  // After the Save the edit shows the text as stored, no longer as typed.
  EXPECT_EQ(Form->ClientNameDBEdit()->text(), "Beta ?");
}

}  // namespace
}  // namespace vorlex::testing
