// A stand-in for the desktop's opener (or another desktop program, such as
// the mail program "xdg-email"): a script of that name in a temporary
// folder that comes first on PATH while the stand-in lives, so the program
// finds it as it finds the real one. It records the first argument of each
// run, writes a line to its error output and ends with the exit status it
// was given; with an interpreter that does not exist it cannot start.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dataqt/link_opener.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

class TStubOpener {
 public:
  explicit TStubOpener(int ExitStatus, const std::string& Interpreter = "/bin/sh",
                       const std::string& Program = "xdg-open") {
    const char* Path = std::getenv("PATH");
    FSavedPath = Path != nullptr ? Path : "";
    const std::string Script = FFolder.Path() + "/" + Program;
    {
      std::ofstream Out(Script);
      Out << "#!" << Interpreter << "\n"
          << "printf '%s\\n' \"$1\" >> '" << Log() << "'\n"
          << "echo \"" << Program << ": no method available for opening '$1'\" >&2\n"
          << "exit " << ExitStatus << "\n";
    }
    ::chmod(Script.c_str(), 0700);
    ::setenv("PATH", (FFolder.Path() + ":" + FSavedPath).c_str(), 1);
    // The desktop's opener, not one a test installed.
    FSavedOpener = SetLinkOpener(nullptr);
  }
  ~TStubOpener() {
    WaitForOpeners();
    SetLinkOpener(FSavedOpener);
    ::setenv("PATH", FSavedPath.c_str(), 1);
  }
  TStubOpener(const TStubOpener&) = delete;
  TStubOpener& operator=(const TStubOpener&) = delete;

  // The addresses handed to the opener so far.
  std::vector<std::string> Opened() const {
    std::ifstream In(Log());
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
    return Lines;
  }

  // Runs the event loop until every opener has ended and its end has been
  // handled (so a failure is shown by now, and a success shows nothing).
  static void WaitForOpeners() {
    const QDeadlineTimer Deadline(30000);
    while (RunningLinkOpeners() > 0 && !Deadline.hasExpired())
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(RunningLinkOpeners(), 0) << "an opener never ended";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

 private:
  std::string Log() const { return FFolder.Path() + "/opened.txt"; }

  TempDir FFolder;
  std::string FSavedPath;
  TLinkOpener FSavedOpener;
};

}  // namespace vorlex::testing
