#include "app/startup/termination_watch.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "engine/foundation/os/os_termination.h"

namespace vorlex {

namespace {

// A window that holds the program until it is answered: a modal dialog or
// message box (whose exec runs an event loop of its own).
bool HoldsTheProgram(const QWidget* Window) {
  return Window->isWindow() && Window->isModal();
}

// Closes Window as the user's Escape would: a dialog is rejected (its exec
// returns), any other window closes.
void Dismiss(QWidget* Window) {
  if (auto* Dialog = qobject_cast<QDialog*>(Window)) {
    Dialog->reject();
  } else {
    Window->close();
  }
}

void DismissOpenWindows() {
  // Popup menus first (each runs a loop of its own): they sit above the
  // dialogs that opened them.
  while (QWidget* Popup = QApplication::activePopupWidget()) {
    if (!Popup->close()) break;
  }
  for (QWidget* Window : QApplication::topLevelWidgets()) {
    if (Window->isVisible() && HoldsTheProgram(Window)) Dismiss(Window);
  }
}

}  // namespace

TTerminationWatch::TTerminationWatch(int Descriptor) : FDescriptor(Descriptor) {
  if (FDescriptor < 0) return;
  FNotifier = std::make_unique<QSocketNotifier>(FDescriptor, QSocketNotifier::Read);
  connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { TakeRequest(); });
}

TTerminationWatch::~TTerminationWatch() {
  if (FRequested && QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeEventFilter(this);
}

void TTerminationWatch::TakeRequest() {
  if (OSTakeTerminationRequest(FDescriptor) == 0) return;
  if (!FRequested) {
    FRequested = true;
    QCoreApplication::instance()->installEventFilter(this);
    if (FOnRequest) FOnRequest();
  }
  DismissOpenWindows();
  // Every running event loop ends, nested ones too; the main loop's caller
  // finds Requested() set should it not have started yet.
  QCoreApplication::exit(0);
}

bool TTerminationWatch::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Show && Watched->isWidgetType()) {
    auto* Window = static_cast<QWidget*>(Watched);
    if (HoldsTheProgram(Window)) {
      // Its loop starts after the show: it is closed from inside it.
      QTimer::singleShot(0, Window, [Shown = QPointer<QWidget>(Window)] {
        if (Shown != nullptr && Shown->isVisible()) Dismiss(Shown);
      });
    }
  }
  return QObject::eventFilter(Watched, Event);
}

}  // namespace vorlex
