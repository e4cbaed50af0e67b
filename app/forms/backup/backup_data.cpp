/*
 * Runs the backup dialog: each time the program shows it, FormShow resets the fields and lists the
 * tables, and BackupBtnClick checks the input, asks for a target file, checks that path and has
 * the database write the checked tables there. Log lines reach the memo through a sink on the data
 * module, set in the constructor and cleared in the destructor. SaveLogBtnClick writes the memo to
 * a file the user picks. Both file dialogs are made on first use and start in the folder kept for
 * their kind.
 */
#include "app/forms/backup/backup_data.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/data/data_module.h"
#include "app/forms/backup/backup_common.h"
#include "app/main/storable_text_prompt.h"
#include "engine/foundation/literals/date_time_formatting.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_text.h"
#include "platform/dataqt/qt_text.h"

#include "app/filefolders/file_folders.h"
#include "app/filefolders/path_kinds.h"

namespace vorlex {

namespace {

// Three letters or digits, then up to seven more; the blank shows as "_".
constexpr const char* BackupNameMask = "NNNnnnnnnn;_";
constexpr int DescriptionLength = 50;
constexpr int SeparatorLength = 74;

// Qt makes a push button in a dialog auto-default, so that Enter in a field would press one; here
// Enter in the name or description starts nothing.
QPushButton* Button(const char* Caption, QWidget* Parent) {
  auto* Result = new QPushButton(QString::fromUtf8(Caption), Parent);
  Result->setAutoDefault(false);
  return Result;
}

}  // namespace

TBackupData::TBackupData(TDM& DM, TDialogs& Dialogs, QWidget* Parent)
    : QDialog(Parent), FDM(DM), FDialogs(Dialogs) {
  setWindowTitle(QStringLiteral("Backup Data"));
  setModal(true);
  auto* Layout = new QHBoxLayout(this);

  auto* TablesBox = new QGroupBox(QStringLiteral("Tables"), this);
  auto* TablesLayout = new QVBoxLayout(TablesBox);
  FTablesCheckListBox = new QListWidget(TablesBox);
  FTablesCheckListBox->setSortingEnabled(true);
  // Disabled, so the user sees the tables but cannot uncheck one.
  FTablesCheckListBox->setEnabled(false);
  TablesLayout->addWidget(FTablesCheckListBox);
  Layout->addWidget(TablesBox);

  auto* Right = new QVBoxLayout;
  auto* Fields = new QFormLayout;
  FBackupMaskEdit = new QLineEdit(this);
  FBackupMaskEdit->setInputMask(QString::fromLatin1(BackupNameMask));
  auto* NameRow = new QVBoxLayout;
  NameRow->addWidget(FBackupMaskEdit);
  NameRow->addWidget(new QLabel(QStringLiteral("(must be at least 3 characters long)"), this));
  Fields->addRow(QStringLiteral("Backup name:"), NameRow);
  FDescriptionEdit = new QLineEdit(this);
  FDescriptionEdit->setMaxLength(DescriptionLength);
  Fields->addRow(QStringLiteral("Description:"), FDescriptionEdit);
  Right->addLayout(Fields);

  auto* LogBox = new QGroupBox(QStringLiteral("Backup Log"), this);
  auto* LogLayout = new QVBoxLayout(LogBox);
  FBackupLogMemo = new QPlainTextEdit(LogBox);
  FBackupLogMemo->setReadOnly(true);
  FBackupLogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FBackupLogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FBackupLogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LogLayout->addWidget(FBackupLogMemo);
  Right->addWidget(LogBox, 1);

  auto* Buttons = new QHBoxLayout;
  FBackupBtn = Button("&Backup", this);
  FSaveLogBtn = Button("&Save Log", this);
  FSaveLogBtn->setEnabled(false);
  FCloseBtn = Button("&Close", this);
  Buttons->addWidget(FBackupBtn);
  Buttons->addWidget(FSaveLogBtn);
  Buttons->addStretch(1);
  Buttons->addWidget(FCloseBtn);
  Right->addLayout(Buttons);
  Layout->addLayout(Right, 1);
  resize(620, 380);

  connect(FBackupBtn, &QPushButton::clicked, this, [this] { BackupBtnClick(); });
  connect(FSaveLogBtn, &QPushButton::clicked, this, [this] { SaveLogBtnClick(); });
  connect(FCloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
  // The sink holds this dialog's pointer, so it must not outlast the dialog; lines that arrive
  // while it is hidden are dropped.
  FDM.SetBackupLogSink([this](const std::string& Line) {
    if (isVisible()) FBackupLogMemo->appendPlainText(ToQString(Line));
  });
}

// This form is the parent, so it deletes the file dialog; later calls get the same one.
QFileDialog* TBackupData::BackupSaveDialog() {
  if (FBackupSaveDialog == nullptr) {
    FBackupSaveDialog = new QFileDialog(this, QStringLiteral("Save Backup To:"));
    FBackupSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    FBackupSaveDialog->setNameFilter(QStringLiteral("Quorvane Backup File (*.bkp)"));
    FBackupSaveDialog->setDefaultSuffix(QStringLiteral("bkp"));
  }
  return FBackupSaveDialog;
}

QFileDialog* TBackupData::LogSaveDialog() {
  if (FLogSaveDialog == nullptr) {
    FLogSaveDialog = new QFileDialog(this, QStringLiteral("Save Backup Log:"));
    FLogSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    FLogSaveDialog->setNameFilters(
        {QStringLiteral("Log File (*.log)"), QStringLiteral("Text File (*.txt)")});
    FLogSaveDialog->setDefaultSuffix(QStringLiteral("log"));
  }
  return FLogSaveDialog;
}

TBackupData::~TBackupData() {
  FDM.SetBackupLogSink(nullptr);
}

void TBackupData::showEvent(QShowEvent* Event) {
  // A spontaneous show comes from the window system, such as after minimizing; it must not wipe
  // the log or what the user typed.
  if (!Event->spontaneous()) FormShow();
  QDialog::showEvent(Event);
}

void TBackupData::FormShow() {
  FTablesCheckListBox->clear();
  FBackupLogMemo->clear();
  // Six digits, for day, month and year, which satisfy the mask of three to ten characters.
  std::string Today;
  TryFormatDateTime("ddmmyy", OSLocalDateTime(), Today);
  FBackupMaskEdit->setText(QString::fromStdString(Today));
  FDescriptionEdit->setText(QStringLiteral("Daily Backup"));
  // The names are gathered before the first item is made, so a failed listing leaves the list
  // empty and the dialog still opens.
  try {
    for (const std::string& Name : TallybookTableNames(FDM)) {
      auto* Item = new QListWidgetItem(ToQString(Name), FTablesCheckListBox);
      Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
      Item->setCheckState(Qt::Checked);
    }
  } catch (const std::exception& E) {
    FDialogs.Warning(this, OSToNativeText(E.what()));
  }
  FSaveLogBtn->setEnabled(false);
}

void TBackupData::BackupBtnClick() {
  // The mask counts as filled once its three required places are.
  if (!FBackupMaskEdit->hasAcceptableInput()) {
    FDialogs.Warning(this, BackupNameTooShortText);
    FBackupMaskEdit->setFocus();
    return;
  }
  // Has the same ttLine target as the StorableText call below, so the question and the text handed
  // to Backup follow one rule.
  if (!ConfirmStorableText(FDialogs, this, FDescriptionEdit->text(), TTextTarget::ttLine)) {
    FDescriptionEdit->setFocus();
    return;
  }
  QFileDialog* Dialog = BackupSaveDialog();
  // Set on each click, because the dialog is kept and would otherwise stay where it was last used.
  Dialog->setDirectory(FileDialogFolder(BackupFolderKind));
  Dialog->selectFile(FBackupMaskEdit->text());
  if (Dialog->exec() != QDialog::Accepted) return;
  const QStringList Chosen = Dialog->selectedFiles();
  if (Chosen.isEmpty()) return;
  // Stored before the path is judged, so a refused file still moves the next dialog to its folder.
  RememberFileDialogFolder(BackupFolderKind, Chosen.first());
  const std::string Target = Chosen.first().toStdString();
  if (const std::string Reason = PathUnusableReason(Target, TPathUse::puWriteFile);
      !Reason.empty()) {
    FDialogs.Warning(this, PathRefusedText("The backup cannot be written to", Target, Reason));
    return;
  }
  std::vector<std::string> Tables;
  for (int Row = 0; Row < FTablesCheckListBox->count(); ++Row) {
    const QListWidgetItem* Item = FTablesCheckListBox->item(Row);
    if (Item->checkState() == Qt::Checked) Tables.push_back(FromQString(Item->text()));
  }
  TWaitCursor Wait;
  try {
    const bool Made = FDM.TallybookDatabase().Backup(
        FromQString(Chosen.first()),
        FromQString(StorableText(FDescriptionEdit->text(), TTextTarget::ttLine)), BackupCompression,
        Tables);
    // The normal cursor must be back before the message box opens, as Wait lives on until the end
    // of the function; its destructor then does nothing.
    Wait.Restore();
    // A false result is a failure the log explains, so the log can be saved then too; an exception
    // shows its own text and leaves Save Log as it was.
    FDialogs.Information(this, Made ? BackupSucceededText : BackupFailedText);
    // Parts this run from the next, since a new backup does not clear the memo.
    FBackupLogMemo->appendPlainText(QString(SeparatorLength, QLatin1Char('-')));
    FSaveLogBtn->setEnabled(true);
  } catch (const std::exception& E) {
    Wait.Restore();
    FDialogs.Warning(this, OSToNativeText(E.what()));
  }
}

void TBackupData::SaveLogBtnClick() {
  QFileDialog* Dialog = LogSaveDialog();
  Dialog->setDirectory(FileDialogFolder(BackupLogFolderKind));
  Dialog->selectFile(FBackupMaskEdit->text());
  if (Dialog->exec() != QDialog::Accepted) return;
  const QStringList Chosen = Dialog->selectedFiles();
  if (Chosen.isEmpty()) return;
  RememberFileDialogFolder(BackupLogFolderKind, Chosen.first());
  const std::string Target = Chosen.first().toStdString();
  if (const std::string Reason = PathUnusableReason(Target, TPathUse::puWriteFile);
      !Reason.empty()) {
    FDialogs.Warning(this, PathRefusedText("The log cannot be saved to", Target, Reason));
    return;
  }
  // QSaveFile writes beside the target and replaces it on commit, so a failed save leaves an older
  // log whole.
  QSaveFile File(Chosen.first());
  QString Lines = FBackupLogMemo->toPlainText();
  // toPlainText puts no line break after the last line.
  if (!Lines.isEmpty()) Lines += QLatin1Char('\n');
  // The chain stops at the first step that fails, so errorString names that one.
  if (!File.open(QIODevice::WriteOnly | QIODevice::Text) || File.write(Lines.toUtf8()) < 0 ||
      !File.commit()) {
    FDialogs.Warning(this, "The log cannot be saved to " + Chosen.first().toStdString() + ": " +
                               File.errorString().toStdString());
  }
}

void TBackupData::done(int Result) {
  QDialog::done(Result);
}

}  // namespace vorlex
