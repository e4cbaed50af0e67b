/*
 * Two stores are edited through one dialog: plain widgets hold the option values, while the logo
 * and the next invoice number are bound to the settings query. The constructor builds all the tabs
 * before it connects their buttons, and each time the program shows the dialog the widgets are
 * refilled from the data module and the query is reopened. Saving collects the widgets, writes the
 * settings file, posts the row and then has the main window take up the result. Accepting and
 * rejecting both end in done(), which cancels a row still being edited, so the post has to come
 * before accept().
 */
#include "app/forms/options/options_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/data/data_module.h"
#include "app/filefolders/file_folders.h"
#include "app/filefolders/path_kinds.h"
#include "app/main/main_window.h"
#include "app/notify/balloons.h"
#include "app/settings/ini_file.h"
#include "app/settings/option_settings.h"
#include "engine/foundation/os/os_text.h"
#include "platform/dataqt/db_date_spin.h"
#include "platform/dataqt/db_image.h"

namespace vorlex {

namespace {

// The file dialog kind of the reminder's sound (see file_folders.h).
constexpr const char* SoundFolderKind = "sound";

// Each button's id is its position in Items, counted from 0, and Check() and checkedId() exchange
// exactly these numbers with the settings. In the close options "Prompt to Close HRL" is 1, so
// reordering a list changes what a stored number selects. Box becomes the parent of the group and
// the buttons and deletes them.
QButtonGroup* RadioGroup(QWidget* Box, QBoxLayout* Layout,
                         std::initializer_list<const char*> Items) {
  auto* Group = new QButtonGroup(Box);
  int Index = 0;
  for (const char* Item : Items) {
    auto* Button = new QRadioButton(QString::fromLatin1(Item), Box);
    Group->addButton(Button, Index++);
    Layout->addWidget(Button);
  }
  return Group;
}

// The spin box with its unit after it.
QHBoxLayout* WithUnit(QWidget* Edit, const char* Unit, QWidget* Parent) {
  // The row starts without a parent; the form layout that receives it in addRow takes ownership.
  auto* Row = new QHBoxLayout;
  Row->addWidget(Edit);
  Row->addWidget(new QLabel(QString::fromLatin1(Unit), Parent));
  Row->addStretch(1);
  return Row;
}

// Selects the button whose id is Index, where Index comes straight from the stored options and may
// lie outside the group.
void Check(QButtonGroup* Group, int Index) {
  if (QAbstractButton* Button = Group->button(Index)) {
    Button->setChecked(true);
    return;
  }
  // An index outside the items checks none.
  Group->setExclusive(false);
  // An exclusive group does not let its checked button simply be unchecked, so exclusivity is off
  // during this loop and restored after it. Index 7 among the four reminder types ends here, and
  // checkedId() is then -1 until the user picks a button.
  for (QAbstractButton* Button : Group->buttons()) Button->setChecked(false);
  Group->setExclusive(true);
}

}  // namespace

// EmptyValue is not compared with the range, so callers must pass one that lies within it, as the
// calls below do: 0 for 0 to 60, and 1 for 1 to 900 and 1 to 45.
TOptionSpinEdit::TOptionSpinEdit(int Minimum, int Maximum, int EmptyValue, QWidget* Parent)
    : QSpinBox(Parent), FEmptyValue(EmptyValue) {
  setRange(Minimum, Maximum);
}

// Qt calls this when editing ends on text that is not an acceptable number. Emptied text, or text
// of spaces alone, is replaced here; without that, Qt would by default bring back the previous
// value. Clearing the "Remind every" box therefore gives 1.
void TOptionSpinEdit::fixup(QString& Input) const {
  if (Input.trimmed().isEmpty()) {
    Input = QString::number(FEmptyValue);
    return;
  }
  QSpinBox::fixup(Input);
}

// The builders assign the widget members, which are null until then, so the connections at the end
// must stay below the addTab calls.
TOptions::TOptions(TDM& DM, TMain& Main, QWidget* Parent) : QDialog(Parent), FDM(DM), FMain(Main) {
  setWindowTitle(QStringLiteral("Options"));
  auto* Layout = new QVBoxLayout(this);
  FOptionsPageControl = new QTabWidget(this);
  FOptionsPageControl->addTab(BuildGeneralTab(), QStringLiteral("General"));
  FOptionsPageControl->addTab(BuildDateTimeTab(), QStringLiteral("Date / Time"));
  FOptionsPageControl->addTab(BuildRemindersTab(), QStringLiteral("Reminders"));
  FOptionsPageControl->addTab(BuildInvoiceTab(), QStringLiteral("Invoice"));
  Layout->addWidget(FOptionsPageControl, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  FSaveBtn = new QPushButton(QStringLiteral("Save"), this);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
  // would then click one. It is switched off here and on the two Reminders buttons, so Enter does
  // not save, browse or test by accident.
  FSaveBtn->setAutoDefault(false);
  Buttons->addWidget(FSaveBtn);
  Layout->addLayout(Buttons);
  resize(480, 420);

  // FormCreate.
  FOptionsOpenDialog = new QFileDialog(this);
  FOptionsOpenDialog->setFileMode(QFileDialog::ExistingFile);
  FOptionsOpenDialog->setNameFilter(QStringLiteral("Windows wave file (*.wav)"));
  FOptionsOpenDialog->setDefaultSuffix(QStringLiteral("wav"));
  // The folder name is appended without a separator, so ProgramFolder() has to end with one. This
  // is only the starting value, since OpenSoundBtnClick sets the directory again before each use.
  FOptionsOpenDialog->setDirectory(QString::fromStdString(FDM.ProgramFolder() + "sounds"));

  connect(FOpenSoundBtn, &QPushButton::clicked, this, [this] { OpenSoundBtnClick(); });
  connect(FReminderBtn, &QPushButton::clicked, this, [this] { ReminderBtnClick(); });
  connect(FSaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
}

QWidget* TOptions::BuildGeneralTab() {
  auto* Page = new QWidget(this);
  auto* Layout = new QVBoxLayout(Page);
  FSkinCheckBox = new QCheckBox(QStringLiteral("Use Skin"), Page);
  FStartupCheckBox = new QCheckBox(QStringLiteral("Startup minimised"), Page);
  Layout->addWidget(FSkinCheckBox);
  Layout->addWidget(FStartupCheckBox);
  auto* CloseBox = new QGroupBox(QStringLiteral("Close option "), Page);
  auto* CloseLayout = new QVBoxLayout(CloseBox);
  auto* Explained = new QLabel(
      QStringLiteral("When I click the main screens close button (top-right), do the following:"),
      CloseBox);
  Explained->setWordWrap(true);
  CloseLayout->addWidget(Explained);
  // The ids 0 to 2 are stored as MinOption, in the order of this list.
  FMinimiseOption = RadioGroup(CloseBox, CloseLayout,
                               {"Close HRL", "Prompt to Close HRL", "Minimise to the Tray"});
  Layout->addWidget(CloseBox);
  Layout->addWidget(new QLabel(
      QStringLiteral("Cut and Paste your logo below (displayed at top of reports)"), Page));
  FLogoDBImage = new TDBImage(Page);
  FLogoDBImage->setObjectName(QStringLiteral("LogoDBImage"));
  FLogoDBImage->setMinimumSize(200, 80);
  FLogoDBImage->setFrameShape(QFrame::Box);
  // Bound to the settings row, the logo is neither filled by FormShow nor copied by SaveBtnClick:
  // opening the query shows it and posting the row stores it. The next invoice number works the
  // same way.
  FLogoDBImage->SetDataSource(&FDM.SettingsSource());
  FLogoDBImage->SetDataField("logo");
  Layout->addWidget(FLogoDBImage, 1);
  return Page;
}

QWidget* TOptions::BuildDateTimeTab() {
  auto* Page = new QWidget(this);
  auto* Layout = new QFormLayout(Page);
  FMinActivityEdit = new TOptionSpinEdit(0, 60, 0, Page);
  Layout->addRow(QStringLiteral("Minimum activity length recorded"),
                 WithUnit(FMinActivityEdit, "mins", Page));
  return Page;
}

QWidget* TOptions::BuildRemindersTab() {
  auto* Page = new QWidget(this);
  auto* Layout = new QVBoxLayout(Page);
  auto* RunBox = new QGroupBox(QStringLiteral("Run Reminder"), Page);
  auto* RunLayout = new QHBoxLayout(RunBox);
  // The ids 0 to 3 are stored as ReminderType, so this order too must match the code that reads
  // the option.
  FReminderRadioGroup =
      RadioGroup(RunBox, RunLayout, {"When Active", "When In-Active", "Always", "Never"});
  Layout->addWidget(RunBox);
  auto* Fields = new QFormLayout;
  FReminderEdit = new QLineEdit(Page);
  Fields->addRow(QStringLiteral("Reminder Text"), FReminderEdit);
  FDisplayTextCheckBox = new QCheckBox(QStringLiteral("Display reminder text"), Page);
  Fields->addRow(FDisplayTextCheckBox);
  FPlaySoundCheckBox = new QCheckBox(QStringLiteral("Play sound file"), Page);
  Fields->addRow(FPlaySoundCheckBox);
  auto* SoundRow = new QHBoxLayout;
  FSoundEdit = new QLineEdit(Page);
  FOpenSoundBtn = new QPushButton(QStringLiteral("..."), Page);
  FOpenSoundBtn->setAutoDefault(false);
  FOpenSoundBtn->setFixedWidth(28);
  SoundRow->addWidget(FSoundEdit, 1);
  SoundRow->addWidget(FOpenSoundBtn);
  Fields->addRow(QStringLiteral("Sound file (.wav)"), SoundRow);
  // The lower bound of 1 here and on the display time keeps a zero interval or duration from being
  // entered.
  FReminderMinutesEdit = new TOptionSpinEdit(1, 900, 1, Page);
  Fields->addRow(QStringLiteral("Remind every"), WithUnit(FReminderMinutesEdit, "mins", Page));
  FDisplaySecsEdit = new TOptionSpinEdit(1, 45, 1, Page);
  Fields->addRow(QStringLiteral("Display for"), WithUnit(FDisplaySecsEdit, "secs", Page));
  Layout->addLayout(Fields);
  FReminderBtn = new QPushButton(QStringLiteral("Test Reminder"), Page);
  FReminderBtn->setAutoDefault(false);
  Layout->addWidget(FReminderBtn, 0, Qt::AlignLeft);
  Layout->addStretch(1);
  return Page;
}

QWidget* TOptions::BuildInvoiceTab() {
  auto* Page = new QWidget(this);
  auto* Layout = new QVBoxLayout(Page);
  auto* Box = new QGroupBox(QStringLiteral("Invoices"), Page);
  auto* Fields = new QFormLayout(Box);
  FInvoiceEdit = new TDBSpinBox(Box);
  FInvoiceEdit->setObjectName(QStringLiteral("InvoiceEdit"));
  FInvoiceEdit->setRange(1, 99999999);
  FInvoiceEdit->SetDataSource(&FDM.SettingsSource());
  FInvoiceEdit->SetDataField("nextinvoice");
  Fields->addRow(QStringLiteral("Next Invoice no."), FInvoiceEdit);
  Layout->addWidget(Box);
  Layout->addStretch(1);
  return Page;
}

// A spontaneous show comes from the window system, for instance when a minimised window is
// restored. Reloading then would overwrite edits not yet saved, so only a show made by the program
// fills the form.
void TOptions::showEvent(QShowEvent* Event) {
  if (!Event->spontaneous()) FormShow();
  QDialog::showEvent(Event);
}

// Fills the plain widgets from the options in memory, not from the file. setValue clamps to the
// spin box's range: a stored MinActivity of 90 appears as 60, and saving then stores 60.
void TOptions::FormShow() {
  FOptionsPageControl->setCurrentIndex(0);
  const TOptionSettings& Options = FDM.Options();
  FSkinCheckBox->setChecked(Options.Skin);
  FStartupCheckBox->setChecked(Options.StartupMin);
  Check(FMinimiseOption, Options.MinOption);
  FMinActivityEdit->setValue(Options.MinActivity);
  Check(FReminderRadioGroup, Options.ReminderType);
  FReminderEdit->setText(QString::fromStdString(Options.ReminderText));
  FDisplayTextCheckBox->setChecked(Options.DisplayText);
  FPlaySoundCheckBox->setChecked(Options.PlaySound);
  FSoundEdit->setText(QString::fromStdString(Options.SoundFile));
  FReminderMinutesEdit->setValue(Options.ReminderMinutes);
  FDisplaySecsEdit->setValue(Options.DisplaySecs);
  TVORLEXQuery& Settings = FDM.SettingsQuery();
  // The query is closed before its text changes and is opened last, which gives the bound logo and
  // invoice number their row.
  Settings.Close();
  Settings.SQL().Clear();
  Settings.SQL().Add("SELECT * FROM settings");
  Settings.Open();
}

void TOptions::OpenSoundBtnClick() {
  // The program's sounds, or where the user last chose one.
  FOptionsOpenDialog->setDirectory(
      FileDialogFolder(SoundFolderKind, QString::fromStdString(FDM.ProgramFolder() + "sounds")));
  // Cancelling leaves both the sound path and the remembered folder as they were, because both are
  // updated only after a file is accepted.
  if (FOptionsOpenDialog->exec() != QDialog::Accepted) return;
  const QStringList Files = FOptionsOpenDialog->selectedFiles();
  if (Files.isEmpty()) return;
  RememberFileDialogFolder(SoundFolderKind, Files.first());
  FSoundEdit->setText(Files.first());
}

// Works from what the widgets hold now, so a reminder can be tried before it is saved. The two
// boxes are independent: with both ticked, text and sound are both produced; with neither, nothing
// happens. The display time is multiplied by 1000, so 5 seconds is passed as 5000.
void TOptions::ReminderBtnClick() {
  const TMainDesktop& Desktop = FMain.Desktop();
  if (FDisplayTextCheckBox->isChecked())
    FMain.Notify("Reminder", FReminderEdit->text().toStdString(), TBalloonIcon::biWarning,
                 FDisplaySecsEdit->value() * 1000);
  if (FPlaySoundCheckBox->isChecked()) Desktop.PlaySound(FSoundEdit->text().toStdString());
}

// Each failure returns before accept(), which keeps the dialog open with the user's entries.
void TOptions::SaveBtnClick() {
  TVORLEXQuery& Settings = FDM.SettingsQuery();
  // The structure starts from its defaults and is filled field by field. An option added to it
  // must be copied both here and in FormShow, or saving passes on the default instead of the
  // user's choice.
  TOptionSettings Options;
  Options.Skin = FSkinCheckBox->isChecked();
  Options.StartupMin = FStartupCheckBox->isChecked();
  Options.MinOption = FMinimiseOption->checkedId();
  Options.MinActivity = FMinActivityEdit->value();
  Options.DisplayText = FDisplayTextCheckBox->isChecked();
  Options.ReminderText = FReminderEdit->text().toStdString();
  Options.PlaySound = FPlaySoundCheckBox->isChecked();
  Options.SoundFile = FSoundEdit->text().toStdString();
  Options.ReminderType = FReminderRadioGroup->checkedId();
  Options.ReminderMinutes = FReminderMinutesEdit->value();
  Options.DisplaySecs = FDisplaySecsEdit->value();
  // A sound file that is there but cannot be played as one (a folder, a
  // file this user may not read) is refused, naming it; a missing one plays
  // nothing.
  if (Options.PlaySound && QFileInfo::exists(FSoundEdit->text())) {
    // An empty reason means the file can be used. The test is skipped while the sound is switched
    // off, so an unusable path does not block saving the other options.
    if (const std::string Reason = PathUnusableReason(Options.SoundFile, TPathUse::puReadFile);
        !Reason.empty()) {
      FMain.Dialogs().Warning(this, PathRefusedText("The reminder sound cannot be played from",
                                                    Options.SoundFile, Reason));
      FSoundEdit->setFocus();
      return;
    }
  }
  // The settings file first: when it cannot be written nothing changes,
  // neither the row nor the running options, and the form stays open.
  const TIniFile Before(FDM.SettingsFileName());
  // A second object takes the changes, so Before keeps what was read on entry and can be written
  // back if the row cannot be posted.
  TIniFile File(FDM.SettingsFileName());
  WriteOptionSettings(File, Options);
  if (!File.UpdateFile()) {
    FMain.Dialogs().Error(this, SettingsNotSavedText(FDM.SettingsFileName(), File.ErrorText()));
    return;
  }
  // The row is in edit state only if a bound control has changed it; otherwise there is nothing to
  // post.
  if (Settings.State() == dsEdit) {
    try {
      Settings.Post();
    } catch (const std::exception& E) {
      // The row refused the change: the file goes back to what it held.
      TIniFile Restore = Before;
      Restore.UpdateFile();
      FMain.Dialogs().Warning(this, OSToNativeText(E.what()));
      return;
    }
  }
  // Reached only when the file is written and any edited row is posted, so the main window does
  // not take up half a save.
  FMain.GetOptions();
  accept();
}

// After a successful post the state is no longer dsEdit and only the close remains. On any other
// way out, Cancel drops the edited row before the query closes.
void TOptions::done(int Result) {
  TVORLEXQuery& Settings = FDM.SettingsQuery();
  if (Settings.State() == dsEdit) Settings.Cancel();
  Settings.Close();
  QDialog::done(Result);
}

}  // namespace vorlex
