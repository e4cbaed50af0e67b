// What the report preview asks the user, behind one seam so that tests can
// answer it: the print and page set-up dialogs, file names to save to and
// open, the text to find, error messages, and the hand-over of a PDF to the
// desktop's mail program. The defaults are the platform's dialogs and
// xdg-email.
#pragma once

#include <QString>
#include <string>

class QPrinter;
class QWidget;

namespace vorlex {

class TPreviewDialogs {
 public:
  virtual ~TPreviewDialogs() = default;
  // The print dialog over Printer; false cancels printing.
  virtual bool Print(QWidget* Parent, QPrinter& Printer);
  // The page set-up dialog over Printer; false leaves it as it was.
  virtual bool PageSetup(QWidget* Parent, QPrinter& Printer);
  // A file to write, or to read; empty cancels. Filter as a file dialog
  // takes it ("PDF file (*.pdf)").
  virtual std::string SaveFileName(QWidget* Parent, const std::string& Filter);
  virtual std::string OpenFileName(QWidget* Parent, const std::string& Filter);
  // The text to find; empty cancels.
  virtual QString FindText(QWidget* Parent, const QString& Last);
  virtual void Error(QWidget* Parent, const std::string& Text);
  // Opens the mail program with a new message carrying the file; false
  // when there is none. The arguments are passed as a list, never through
  // a shell. When the program fails later (it ends with an error), Error
  // tells the user why, while Parent is still there.
  virtual bool MailTo(QWidget* Parent, const std::string& FileName, const QString& Subject);
};

}  // namespace vorlex
