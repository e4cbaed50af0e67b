// The check before an editor writes a text: the characters Windows-1252
// lacks are named once each, a "no" keeps both field and editor as they
// were, with the change still pending, and leaving the editor leaves such a
// text pending without asking, for the post to ask. A record's editors are
// asked about together: one question, one answer for all of them.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "engine/foundation/errors/abort.h"
#include "platform/data/field.h"
#include "platform/dataqt/db_edit.h"
#include "platform/dataqt/storable_text.h"
#include "tests/platform/dataqt/qt_fixture.h"

namespace vorlex::testing {
namespace {

TEST(StorableTextTest, NamesEachCharacterWindows1252LacksOnceInOrder) {
  struct TCase {
    QString Text;
    QString Lacking;
    TTextTarget Target = TTextTarget::ttMemo;
  } const Cases[] = {
      {"plain ASCII?", ""},
      // Latin-1 and the 0x80-0x9F extras (euro, dashes, quotes, OE) are stored.
      {QString::fromUtf8("caf\u00e9 \u20ac \u2013 \u201cq\u201d \u0152 \u00ff"), ""},
      {QString::fromUtf8("\u03a9 \u65e5\u672c \u03a9"), QString::fromUtf8("\u03a9\u65e5\u672c")},
      {QString::fromUtf8("\u2192 and \u20ac"), QString::fromUtf8("\u2192")},
      // A character beyond the 16-bit plane is one character, not two halves.
      {QString::fromUtf8("ok \U0001F600."), QString::fromUtf8("\U0001F600")},
      {QString("a") + QChar(QChar::Null) + "\t\x7f", ""},
      // A one-line field's text would end at a NUL.
      {QString("a") + QChar(QChar::Null) + "\t\x7f", QString(QChar(QChar::Null)),
       TTextTarget::ttLine},
      {QString::fromUtf8("\u03a9"), QString::fromUtf8("\u03a9"), TTextTarget::ttLine},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(UnstorableCharacters(Case.Text, Case.Target), Case.Lacking)
        << Case.Text.toStdString();
  EXPECT_EQ(StorableText(QString("a") + QChar(QChar::Null) + "b", TTextTarget::ttLine), "a?b");
  EXPECT_EQ(StorableText(QString("a") + QChar(QChar::Null) + "b", TTextTarget::ttMemo),
            QString("a") + QChar(QChar::Null) + "b");
  // Several texts: each character once, in the order of the texts.
  EXPECT_EQ(UnstorableCharacters({{QString::fromUtf8("\u65e5 \u03a9"), TTextTarget::ttMemo},
                                  {QString("x") + QChar(QChar::Null), TTextTarget::ttLine},
                                  {QString::fromUtf8("\u03a9\u2192"), TTextTarget::ttLine}}),
            QString::fromUtf8("\u65e5\u03a9") + QChar(QChar::Null) + QString::fromUtf8("\u2192"));
}

class StorableEditTest : public DataQtTest {
 public:
  void SetUp() override {
    DataQtTest::SetUp();
    Previous = SetUnstorableTextPrompt([this](QWidget*, const QString& Characters) {
      Asked.push_back(Characters.toStdString());
      return Answer;
    });
  }
  void TearDown() override {
    SetUnstorableTextPrompt(Previous);
    DataQtTest::TearDown();
  }

  TUnstorableTextPrompt Previous;
  std::vector<std::string> Asked;
  bool Answer = false;
};

TEST_F(StorableEditTest, ANoKeepsTheTypedTextAndTheFieldAsTheyWere) {
  Run("CREATE TABLE notes (id INTEGER, note VARCHAR(40), PRIMARY KEY (id))");
  Run("INSERT INTO notes VALUES (1, 'old')");
  TBound Notes = Open("SELECT * FROM notes");
  auto* Edit = Editor<TDBEdit>(Notes, "note");
  Window->show();
  Notes.DataSet->Edit();
  const QString Typed = QString::fromUtf8("\u03a9 m\u00e9g\u00e0");
  Edit->setText(Typed);
  emit Edit->textEdited(Typed);

  EXPECT_THROW(Notes.DataSet->Post(), EAbort);
  EXPECT_EQ(Asked, std::vector<std::string>{"\u03a9"});
  EXPECT_EQ(Edit->text(), Typed);
  EXPECT_EQ(Notes.DataSet->FieldByName("note")->AsString(), "old");

  Answer = true;
  Notes.DataSet->Post();
  EXPECT_EQ(Asked.size(), 2u);
  EXPECT_EQ(Notes.DataSet->FieldByName("note")->AsString(), "? m\xe9g\xe0");
  EXPECT_EQ(Edit->text(), QString::fromUtf8("? m\u00e9g\u00e0"));
}

TEST_F(StorableEditTest, LeavingTheEditorAsksNothingAndThePostAsksOnce) {
  Run("CREATE TABLE notes (id INTEGER, note VARCHAR(40), PRIMARY KEY (id))");
  Run("INSERT INTO notes VALUES (1, 'old')");
  TBound Notes = Open("SELECT * FROM notes");
  auto* Edit = Editor<TDBEdit>(Notes, "note");
  auto* Next = new QLineEdit(Window.get());
  Window->show();
  QApplication::setActiveWindow(Window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  Notes.DataSet->Edit();
  Edit->setFocus();
  const QString Typed = QString::fromUtf8("\u03a9 and \u00e9");
  Edit->setText(Typed);
  emit Edit->textEdited(Typed);

  // The focus moves on: nothing asked, nothing written, the text as typed.
  Next->setFocus();
  ASSERT_TRUE(Next->hasFocus());
  EXPECT_TRUE(Asked.empty());
  EXPECT_EQ(Notes.DataSet->FieldByName("note")->AsString(), "old");
  EXPECT_EQ(Edit->text(), Typed);

  // A storable text is still written as the focus leaves.
  Edit->setFocus();
  Edit->setText("new");
  emit Edit->textEdited("new");
  Next->setFocus();
  EXPECT_EQ(Notes.DataSet->FieldByName("note")->AsString(), "new");

  Edit->setFocus();
  Edit->setText(Typed);
  emit Edit->textEdited(Typed);
  Next->setFocus();
  Answer = true;
  Notes.DataSet->Post();
  EXPECT_EQ(Asked, std::vector<std::string>{"\u03a9"});
  EXPECT_EQ(Notes.DataSet->FieldByName("note")->AsString(), "? and \xe9");
}

TEST_F(StorableEditTest, WithoutAPromptOrWhileAskingNothingIsAsked) {
  const TUnstorableTextPrompt Installed = SetUnstorableTextPrompt(nullptr);
  EXPECT_NO_THROW(CheckStorableTexts(nullptr, {{QString::fromUtf8("\u03a9")}}));
  // A write while the question is open (the focus moving to it) aborts at
  // once, without a second question.
  SetUnstorableTextPrompt([&](QWidget*, const QString& Characters) {
    Asked.push_back(Characters.toStdString());
    EXPECT_THROW(CheckStorableTexts(nullptr, {{QString::fromUtf8("\u65e5")}}), EAbort);
    return true;
  });
  EXPECT_NO_THROW(CheckStorableTexts(nullptr, {{QString::fromUtf8("\u03a9")}}));
  EXPECT_EQ(Asked, std::vector<std::string>{"\u03a9"});
  SetUnstorableTextPrompt(Installed);
}

TEST_F(StorableEditTest, ARecordsTextsAreAskedAboutOnceTogether) {
  Run("CREATE TABLE notes (id INTEGER, title VARCHAR(40), body MEMO, tag VARCHAR(10), "
      "PRIMARY KEY (id))");
  Run("INSERT INTO notes VALUES (1, 'old', 'old body', 'old')");
  Run("CREATE TABLE other (id INTEGER, note VARCHAR(40), PRIMARY KEY (id))");
  Run("INSERT INTO other VALUES (1, 'old')");
  TBound Notes = Open("SELECT * FROM notes");
  TBound Other = Open("SELECT * FROM other");
  auto* Title = Editor<TDBEdit>(Notes, "title");
  auto* Body = Editor<TDBMemo>(Notes, "body");
  auto* Tag = Editor<TDBEdit>(Notes, "tag");
  // Another record's pending text is not this record's question.
  auto* Elsewhere = Editor<TDBEdit>(Other, "note");
  Window->show();
  Notes.DataSet->Edit();
  Other.DataSet->Edit();
  const auto Change = [](TDBEdit* Edit, const QString& Text) {
    Edit->setText(Text);
    emit Edit->textEdited(Text);
  };
  const QString TitleText = QString::fromUtf8("Beta \u03a9");
  const QString BodyText = QString::fromUtf8("notes \u65e5\u672c \u03a9");
  Change(Title, TitleText);
  Body->setPlainText(BodyText);
  Change(Tag, "plain");
  Change(Elsewhere, QString::fromUtf8("\u2192"));

  // No: nothing written, every editor as typed, the changes still pending.
  EXPECT_THROW(Notes.DataSet->Post(), EAbort);
  EXPECT_EQ(Asked, std::vector<std::string>{"\u03a9\u65e5\u672c"});
  EXPECT_EQ(Title->text(), TitleText);
  EXPECT_EQ(Body->toPlainText(), BodyText);
  EXPECT_EQ(Notes.DataSet->FieldByName("title")->AsString(), "old");
  EXPECT_EQ(Notes.DataSet->FieldByName("body")->AsString(), "old body");

  // Yes: the one answer stores the whole record.
  Answer = true;
  Notes.DataSet->Post();
  EXPECT_EQ(Asked.size(), 2u);
  EXPECT_EQ(Asked.back(), "\u03a9\u65e5\u672c");
  EXPECT_EQ(Stored("notes", 1, "title"), "Beta ?");
  EXPECT_EQ(Stored("notes", 1, "body"), "notes ?? ?");
  EXPECT_EQ(Stored("notes", 1, "tag"), "plain");
  EXPECT_EQ(Stored("other", 1, "note"), "old");

  // A text changed after the answer is asked about again.
  Asked.clear();
  Notes.DataSet->Edit();
  Change(Title, QString::fromUtf8("\u03a9"));
  Body->setPlainText(QString::fromUtf8("\u65e5"));
  Answer = false;
  EXPECT_THROW(Notes.DataSet->Post(), EAbort);
  Change(Title, QString::fromUtf8("\u2192"));
  Answer = true;
  Notes.DataSet->Post();
  EXPECT_EQ(Asked, (std::vector<std::string>{"\u03a9\u65e5", "\u2192\u65e5"}));
  EXPECT_EQ(Stored("notes", 1, "title"), "?");
  Other.DataSet->Cancel();
}

}  // namespace
}  // namespace vorlex::testing
