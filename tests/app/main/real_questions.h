// Questions and clicks with their real timing. A question shown as the
// platform's modal message box takes the focus from the editor that had it
// and holds the rest of the program's windows while it is open; a user's
// click is a press and, a moment later, a release, which a box opened by the
// press swallows. Scripted answers alone hide both.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace vorlex::testing {

// Shows a Yes/No message box and answers it with a click on Yes (Answer
// true) or No as soon as it shows; meant as TScriptedDialogs::OnConfirm,
// with the scripted answer as Answer.
inline std::function<void()> MessageBoxQuestion(const bool& Answer) {
  return [&Answer] {
    const QDeadlineTimer Deadline(30000);
    std::function<void()> Click = [&Click, &Answer, Deadline] {
      auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (Box == nullptr) {
        if (Deadline.hasExpired()) {
          ADD_FAILURE() << "the question never showed";
          return;
        }
        QTimer::singleShot(5, Click);
        return;
      }
      QAbstractButton* Button = Box->button(Answer ? QMessageBox::Yes : QMessageBox::No);
      ASSERT_NE(Button, nullptr);
      QTest::mouseClick(Button, Qt::LeftButton);
    };
    QTimer::singleShot(5, Click);
    QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Hourloom"),
                          QStringLiteral("question"), QMessageBox::Yes | QMessageBox::No);
  };
}

// Activates Editor's window and gives Editor the focus, as a user's click
// into it does; whether it has it.
inline bool FocusOn(QWidget* Editor) {
  QApplication::setActiveWindow(Editor->window());
  if (!QTest::qWaitForWindowActive(Editor->window())) return false;
  Editor->setFocus();
  return Editor->hasFocus();
}

// A user's click on Target: the press, then the release as the program
// next waits for input, so that a window the press opened receives it (and
// drops it) as it would the user's. Both go through the window system's
// path, where a modal window holds back input to the others.
inline void UserClick(QWidget* Target) {
  QWindow* Window = Target->window()->windowHandle();
  ASSERT_NE(Window, nullptr);
  const QPoint At = Window->mapFromGlobal(Target->mapToGlobal(Target->rect().center()));
  bool Released = false;
  QTimer::singleShot(0, Window, [Window, At, &Released] {
    QTest::mouseRelease(Window, Qt::LeftButton, {}, At);
    Released = true;
  });
  QTest::mousePress(Window, Qt::LeftButton, {}, At);
  const QDeadlineTimer Deadline(30000);
  while (!Released && !Deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  QApplication::processEvents();
}

}  // namespace vorlex::testing
