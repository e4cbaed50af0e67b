// The maintenance forms over a real Hourloom program in a temporary folder:
// typing into editors and pressing buttons as a user does, and saving
// screens of the forms as PNG files beside the test.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>

#include "tests/app/main/app_fixture.h"

namespace vorlex::testing {

class FormsTest : public AppTest {
 public:
  // Replaces an editor's text as a user types it.
  static void Type(QLineEdit* Edit, const QString& Text) {
    Edit->setFocus();
    Edit->selectAll();
    if (Text.isEmpty())
      QTest::keyClick(Edit, Qt::Key_Delete);
    else
      QTest::keyClicks(Edit, Text);
  }
  static void Type(QPlainTextEdit* Memo, const QString& Text) {
    Memo->setFocus();
    Memo->selectAll();
    QTest::keyClicks(Memo, Text);
  }
  // Types Text key by key into an empty editor (any character, as an input
  // method hands it over).
  static void TypeText(QWidget* Editor, const QString& Text) {
    Editor->setFocus();
    for (const QChar Character : Text)
      QTest::sendKeyEvent(QTest::Click, Editor, Qt::Key_unknown, QString(Character),
                          Qt::NoModifier);
  }
  static void Press(QPushButton* Button) {
    ASSERT_TRUE(Button->isEnabled()) << Button->text().toStdString();
    QTest::mouseClick(Button, Qt::LeftButton);
  }
  static void SaveScreen(QWidget* Form, const char* Name) {
    QApplication::processEvents();
    const std::string Path = (std::filesystem::current_path() / Name).string();
    EXPECT_TRUE(Form->grab().save(QString::fromStdString(Path), "PNG")) << Path;
  }
  // The last message shown, and forgets them all.
  std::string LastMessage() {
    if (Dialogs.Messages.empty()) return "(none)";
    std::string Last = Dialogs.Messages.back();
    Dialogs.Messages.clear();
    return Last;
  }
};

}  // namespace vorlex::testing
