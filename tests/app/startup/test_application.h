// EnsureStartupApplication: the one QApplication the start-up tests' windows and
// dialogs need, made on first use and kept for the test program's life.
#pragma once

#include <QApplication>

namespace vorlex::testing {

inline void EnsureStartupApplication() {
  if (QApplication::instance() != nullptr) return;
  static int Argc = 1;
  static char Name[] = "hourloom-test";
  static char* Argv[] = {Name, nullptr};
  new QApplication(Argc, Argv);
}

}  // namespace vorlex::testing
