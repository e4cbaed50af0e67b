// Steps a user takes in modal windows: a form opened through its menu
// entry and worked while it shows, and a file dialog answered by typing a
// name, or a window awaited as it opens. A step that fails leaves no window waiting: the form is
// closed and the dialog rejected.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

namespace vorlex::testing {

// Triggers Entry and runs Steps on the modal form it shows; the form is
// closed afterwards when still open.
inline void WorkModalForm(QAction* Entry, const std::function<void(QDialog&)>& Steps) {
  ASSERT_TRUE(Entry->isEnabled()) << Entry->text().toStdString();
  bool Ran = false;
  QTimer::singleShot(0, [&] {
    auto* Form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Form, nullptr) << Entry->text().toStdString();
    Steps(*Form);
    Ran = true;
    if (Form->isVisible()) Form->close();
  });
  Entry->trigger();
  EXPECT_TRUE(Ran) << Entry->text().toStdString();
}

// Answers the next showing of Dialog by typing Path and Return (empty
// Path: cancels it); Proposed receives the name the dialog proposed. A
// dialog that does not show leaves the answer unused.
inline void ChooseFile(QFileDialog* Dialog, const QString& Path, QString* Proposed = nullptr) {
  QTimer::singleShot(0, Dialog, [=] {
    if (!Dialog->isVisible()) return;
    auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (Proposed != nullptr && Name != nullptr) *Proposed = Name->text();
    if (Path.isEmpty() || Name == nullptr) {
      Dialog->reject();
      return;
    }
    Name->setText(Path);
    QTest::keyClick(Name, Qt::Key_Return);
    if (Dialog->isVisible()) Dialog->reject();
  });
}

// Runs Step once on the first modal window of type TWindow that shows within
// a minute, looking every few milliseconds (a window may open inside the
// handler of another); the window is closed afterwards when still open.
template <typename TWindow>
void WhenShown(std::function<void(TWindow&)> Step,
               QDeadlineTimer Deadline = QDeadlineTimer(60000)) {
  QTimer::singleShot(5, [Step = std::move(Step), Deadline] {
    auto* Window = dynamic_cast<TWindow*>(QApplication::activeModalWidget());
    if (Window == nullptr) {
      if (!Deadline.hasExpired())
        WhenShown<TWindow>(Step, Deadline);
      else
        ADD_FAILURE() << "the window never showed";
      return;
    }
    Step(*Window);
    if (Window->isVisible()) Window->close();
  });
}

}  // namespace vorlex::testing
