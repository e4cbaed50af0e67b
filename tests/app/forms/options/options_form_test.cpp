/*
 * Drives the options form over a real program in a temporary folder and checks where each setting
 * ends up: in HRL.ini, in the settings row of the database, in the running options and in the main
 * window's reminder timer. Each test calls Start first, because Open builds the form on the
 * program's data module and main window. Start also puts a recorder in place of the desktop's
 * balloons and sounds, so reminders can be compared as text. Files the program should find on
 * starting are written before Start. Refusals and failures arrive in Dialogs.Messages, prefixed W
 * for a warning and E for an error.
 */
#include "app/forms/options/options_form.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/resource.h>

#include "app/data/data_module.h"
#include "app/filefolders/path_kinds.h"
#include "app/main/html_widgets.h"
#include "app/notify/balloons.h"
#include "app/settings/ini_file.h"
#include "platform/dataqt/db_date_spin.h"
#include "platform/dataqt/db_image.h"
#include "tests/app/main/app_fixture.h"

namespace vorlex::testing {
namespace {

// Binary mode keeps line ends as they are on disk, so two files can be compared byte for byte. A
// file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Records the balloons and sounds that reach the desktop.
class TDesktopLog : public TBalloons {
 public:
  // One event is one line of text: a 12 second warning titled Reminder reads
  // "balloon:Reminder|Stretch|warning|12000". An icon other than biWarning is logged as
  // information.
  bool ShowBalloon(const std::string& Title, const std::string& Text, TBalloonIcon Icon,
                   int DisplayMs) override {
    Events.push_back("balloon:" + Title + "|" + Text + "|" +
                     (Icon == TBalloonIcon::biWarning ? "warning" : "information") + "|" +
                     std::to_string(DisplayMs));
    return true;
  }
  // Balloons and sounds share this list, so comparing it checks their order as well as their
  // content.
  std::vector<std::string> Events;
};

// The form tests' fixture: a program whose reminders are recorded in Reminders instead of being
// shown or played.
class OptionsTest : public AppTest {
 public:
  void Start() {
    AppTest::Start();
    // Desktop() gives a copy here, so the changes count only once SetDesktop hands it back. The
    // other desktop settings keep their values.
    TMainDesktop Desktop = Main().Desktop();
    Desktop.Balloons = &Reminders;
    Desktop.PlaySound = [this](const std::string& File) {
      Reminders.Events.push_back("sound:" + File);
    };
    Main().SetDesktop(Desktop);
  }
  // Makes a new form on each call, so a second Open shows what was stored and not what was left in
  // the first form's controls. The form is shown without blocking, and the caller owns it.
  std::unique_ptr<TOptions> Open() {
    auto Form = std::make_unique<TOptions>(Program->DM(), Main());
    Form->show();
    return Form;
  }
  std::string IniText() const { return ReadFile(Folder() + "HRL.ini"); }
  static void SaveScreen(TOptions& Form, int Tab, const std::string& Name) {
    Form.OptionsPageControl()->setCurrentIndex(Tab);
    // Lets the page change be laid out and painted before the form is grabbed.
    QApplication::processEvents();
    const std::string Path = (std::filesystem::current_path() / Name).string();
    EXPECT_TRUE(Form.grab().save(QString::fromStdString(Path), "PNG")) << Path;
  }
  // Empties a spin box's text and leaves it.
  static void Empty(QSpinBox* Edit) {
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Delete);
    // Typed text becomes a value only when it is interpreted, which leaving the box would also
    // cause. Calling it here spares the test a change of focus.
    Edit->interpretText();
  }

  TDesktopLog Reminders;
};

TEST_F(OptionsTest, SaveWritesTheElevenKeysInOrderAndAppliesThem) {
  Start();
  auto Form = Open();
  // Shown as read: the defaults of a folder without settings.
  EXPECT_EQ(Form->OptionsPageControl()->currentIndex(), 0);
  EXPECT_TRUE(Form->SkinCheckBox()->isChecked());
  EXPECT_EQ(Form->ReminderRadioGroup()->checkedId(), 3);
  EXPECT_EQ(Form->ReminderEdit()->text(), "Hourloom Reminder");
  EXPECT_EQ(Form->SoundEdit()->text().toStdString(), Folder() + "sounds/chimes.wav");
  EXPECT_EQ(Form->InvoiceEdit()->value(), 1);
  // The names follow the order of the pages. The other tests pick pages by the same indexes: 1 for
  // date-time, 2 for reminders, 3 for invoice.
  const char* const Tabs[4] = {"general", "date-time", "reminders", "invoice"};
  for (int Tab = 0; Tab < 4; ++Tab)
    SaveScreen(*Form, Tab, std::string("hourloom-options-") + Tabs[Tab] + ".png");

  Form->SkinCheckBox()->setChecked(false);
  Form->StartupCheckBox()->setChecked(true);
  Form->MinimiseOption()->button(2)->click();
  Form->MinActivityEdit()->setValue(7);
  Form->ReminderRadioGroup()->button(0)->click();
  // The dash lies outside ASCII, so the file comparison and the reopened form below also check the
  // encoding on the way out and back.
  Form->ReminderEdit()->setText(QStringLiteral("Time for tea – 5 min"));
  Form->DisplayTextCheckBox()->setChecked(false);
  Form->SoundEdit()->setText(QStringLiteral("sounds/bell.wav"));
  Form->ReminderMinutesEdit()->setValue(1);
  Form->DisplaySecsEdit()->setValue(45);
  QTest::mouseClick(Form->SaveBtn(), Qt::LeftButton);
  EXPECT_FALSE(Form->isVisible());

  // Needs VORLEX_TEST_SOURCE_DIR to be set to the folder that holds the golden file.
  const std::string Golden =
      ReadFile(std::string(std::getenv("VORLEX_TEST_SOURCE_DIR")) + "/HRL.golden.ini");
  // A golden file that was not found reads as empty; stopping here keeps that apart from a real
  // difference.
  ASSERT_FALSE(Golden.empty());
  EXPECT_EQ(IniText(), Golden);
  // Applied at once: the reminder runs every minute while timing, and the
  // next close of the main window minimises to the tray.
  EXPECT_EQ(Main().StatusPanel(2)->text(), "Reminder 1 mins when active");
  EXPECT_TRUE(Main().OptionTimer()->isActive());
  // The interval is in milliseconds: 1 minute is 60000.
  EXPECT_EQ(Main().OptionTimer()->interval(), 60000);
  EXPECT_EQ(Program->DM().Options().MinOption, 2);
  // With a tray available and option 2 chosen, closing must only hide the window. Reaching
  // EndProgram fails the test.
  TMainDesktop Desktop = Main().Desktop();
  Desktop.TrayAvailable = true;
  Desktop.EndProgram = [] { ADD_FAILURE() << "the program ended"; };
  Main().SetDesktop(Desktop);
  Main().show();
  EXPECT_FALSE(Main().close());
  EXPECT_TRUE(Main().isHidden());
  EXPECT_EQ(Program->DM().Options().ReminderText, "Time for tea – 5 min");

  // "Never" turns the reminder off.
  auto Again = Open();
  EXPECT_EQ(Again->ReminderEdit()->text(), QStringLiteral("Time for tea – 5 min"));
  Again->ReminderRadioGroup()->button(3)->click();
  Again->SaveBtnClick();
  EXPECT_EQ(Main().StatusPanel(2)->text(), "Reminder Off");
  EXPECT_FALSE(Main().OptionTimer()->isActive());
}

TEST_F(OptionsTest, AHandWrittenFileKeepsItsCommentsAndUnknownKeys) {
  {
    // Written before Start so that the program begins with this file. It has an unknown key inside
    // the known section and a whole unknown section, both of which must outlive a save.
    std::ofstream Out(Folder() + "HRL.ini", std::ios::binary);
    Out << "; written by hand\r\n[Options]\r\nColour=blue\r\nSkin=0\r\n\r\n[Mine]\r\nx=1\r\n";
  }
  Start();
  auto Form = Open();
  EXPECT_FALSE(Form->SkinCheckBox()->isChecked());
  Form->SaveBtnClick();
  const std::string Text = IniText();
  // The last two entries are not in the hand-written text: the save adds them with their defaults,
  // beside the lines it keeps.
  for (const char* Line : {"; written by hand", "Colour=blue", "Skin=0", "[Mine]", "x=1",
                           "ReminderType=3", "DisplaySecs=10"})
    EXPECT_NE(Text.find(Line), std::string::npos) << Line << "\n" << Text;
}

TEST_F(OptionsTest, SpinEditsHoldTheirRangesAndEmptiedOnesTakeTheirFloor) {
  Start();
  auto Form = Open();
  // A widget takes the keyboard focus only while visible, so the page holding the box is brought
  // forward first.
  Form->OptionsPageControl()->setCurrentIndex(2);
  Empty(Form->ReminderMinutesEdit());
  EXPECT_EQ(Form->ReminderMinutesEdit()->value(), 1);
  Empty(Form->DisplaySecsEdit());
  EXPECT_EQ(Form->DisplaySecsEdit()->value(), 1);
  Form->OptionsPageControl()->setCurrentIndex(1);
  // Set well above the floor first, so that the 0 expected below cannot be merely the value the
  // box had before.
  Form->MinActivityEdit()->setValue(30);
  Empty(Form->MinActivityEdit());
  EXPECT_EQ(Form->MinActivityEdit()->value(), 0);

  struct TCase {
    QSpinBox* Edit;
    int Minimum, Maximum;
  } const Cases[] = {{Form->MinActivityEdit(), 0, 60},
                     {Form->ReminderMinutesEdit(), 1, 900},
                     {Form->DisplaySecsEdit(), 1, 45},
                     {Form->InvoiceEdit(), 1, 99999999}};
  // Steps one past each end: for MinActivityEdit 61 gives 60 and -1 gives 0.
  for (const TCase& Case : Cases) {
    Case.Edit->setValue(Case.Maximum + 1);
    EXPECT_EQ(Case.Edit->value(), Case.Maximum);
    Case.Edit->setValue(Case.Minimum - 1);
    EXPECT_EQ(Case.Edit->value(), Case.Minimum);
  }
  Form->OptionsPageControl()->setCurrentIndex(2);
  Form->DisplaySecsEdit()->setFocus();
  Form->DisplaySecsEdit()->selectAll();
  QTest::keyClicks(Form->DisplaySecsEdit(), "99");
  Form->DisplaySecsEdit()->interpretText();
  // Typing may be refused at the second digit or corrected afterwards. Only the upper limit is
  // required here, not a particular value.
  EXPECT_LE(Form->DisplaySecsEdit()->value(), 45);
}

TEST_F(OptionsTest, TestReminderUsesTheUnsavedControls) {
  Start();
  auto Form = Open();
  Form->DisplayTextCheckBox()->setChecked(false);
  Form->PlaySoundCheckBox()->setChecked(false);
  QTest::mouseClick(Form->ReminderBtn(), Qt::LeftButton);
  // With both boxes cleared the button does nothing, although the saved options were never
  // changed.
  EXPECT_TRUE(Reminders.Events.empty());

  Form->DisplayTextCheckBox()->setChecked(true);
  Form->PlaySoundCheckBox()->setChecked(true);
  Form->ReminderEdit()->setText("Stretch");
  Form->SoundEdit()->setText("/nowhere/missing.wav");
  Form->DisplaySecsEdit()->setValue(12);
  Form->ReminderBtnClick();
  // 12 seconds reach the balloon as 12000 ms. The sound's path is passed on as typed, and the
  // recorder does not open it, so the file need not exist.
  EXPECT_EQ(Reminders.Events, (std::vector<std::string>{"balloon:Reminder|Stretch|warning|12000",
                                                        "sound:/nowhere/missing.wav"}));

  // The program's own sound: a missing or unplayable file plays nothing and
  // reports nothing.
  TMainDesktop Desktop = Main().Desktop();
  Desktop.PlaySound = nullptr;
  Main().SetDesktop(Desktop);
  // Balloons are off from here on, so the presses below exercise the sound alone.
  Form->DisplayTextCheckBox()->setChecked(false);
  Form->ReminderBtnClick();
  Form->SoundEdit()->setText(QString::fromStdString(Folder() + "HRL.ini"));
  Form->ReminderBtnClick();
  // Gives work queued by the player a turn, so that a message raised late would still be seen by
  // the next check.
  QApplication::processEvents();
  EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(OptionsTest, ANewUserIsRemindedEveryMinuteWhileTiming) {
  Start();
  AddGardenProject();
  Main().UpdateProjectBox();
  QAction* Options = Main().FormAction(TMainForm::mfOptions);
  ASSERT_TRUE(Options->isEnabled());
  // An ASSERT inside a lambda leaves only the lambda. This flag tells the test body whether the
  // steps ran to their end.
  bool Saved = false;
  const auto Choose = [&] {
    auto* Form = dynamic_cast<TOptions*>(QApplication::activeModalWidget());
    ASSERT_NE(Form, nullptr);
    Form->OptionsPageControl()->setCurrentIndex(2);
    QTest::mouseClick(Form->ReminderRadioGroup()->button(0), Qt::LeftButton);
    Form->ReminderMinutesEdit()->setFocus();
    Form->ReminderMinutesEdit()->selectAll();
    QTest::keyClicks(Form->ReminderMinutesEdit(), "1");
    Form->ReminderEdit()->setText("Still on it?");
    QTest::mouseClick(Form->SaveBtn(), Qt::LeftButton);
    Saved = true;
  };
  // Must be queued before the trigger: the modal form blocks the caller, and this timer fires
  // inside the form's own event loop.
  QTimer::singleShot(0, [&] {
    Choose();
    // If a step failed and the form is still open, closing it lets the trigger return instead of
    // hanging the test.
    if (QWidget* Form = QApplication::activeModalWidget()) Form->close();
  });
  Options->trigger();
  ASSERT_TRUE(Saved);
  EXPECT_EQ(Main().StatusPanel(2)->text(), "Reminder 1 mins when active");
  EXPECT_EQ(Main().OptionTimer()->interval(), 60000);

  // The timer's handler is called directly, so no test waits a real minute.
  Main().OptionTimerTimer();  // idle: not due
  EXPECT_TRUE(Reminders.Events.empty());
  Main().ProjectComboBox()->setCurrentIndex(0);
  // The handler is called by hand after the index is set, standing in for the user's choice in the
  // box.
  Main().ProjectComboBoxChange();
  Main().StartBtnClick();
  ASSERT_EQ(Main().Timing(), 1);
  Main().OptionTimerTimer();
  // The text comes from the saved form; the 10000 ms and the chimes are the defaults, 10 seconds
  // and the file in the sounds folder.
  EXPECT_EQ(Reminders.Events,
            (std::vector<std::string>{"balloon:Reminder|Still on it?|warning|10000",
                                      "sound:" + Folder() + "sounds/chimes.wav"}));
}

TEST_F(OptionsTest, TheSoundDialogOffersWaveFilesFromTheSoundsFolder) {
  std::filesystem::create_directories(Folder() + "sounds");
  // Four bytes are enough, since the dialog only picks the file and nothing here plays it.
  std::ofstream(Folder() + "sounds/chimes.wav") << "RIFF";
  Start();
  auto Form = Open();
  QFileDialog* Dialog = Form->OptionsOpenDialog();
  EXPECT_EQ(Dialog->nameFilters(), QStringList{"Windows wave file (*.wav)"});
  // Compared with the canonical path, as the temporary folder may be reached through a symbolic
  // link.
  EXPECT_EQ(Dialog->directory().absolutePath().toStdString(),
            std::filesystem::canonical(Folder() + "sounds").string());
  const QString Chimes = QString::fromStdString(Folder() + "sounds/chimes.wav");
  Form->SoundEdit()->setText("before");
  QDialog* Modal = Dialog;  // done() is public on the base
  // Queued before the click handler, which blocks while the dialog is open. Cancelling must leave
  // the edit's text alone.
  QTimer::singleShot(0, [&] { Modal->done(QDialog::Rejected); });
  Form->OpenSoundBtnClick();
  EXPECT_EQ(Form->SoundEdit()->text(), "before");
  QTimer::singleShot(0, [&] {
    // As the user types the file's name and confirms.
    auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(Name, nullptr);
    Name->setText(Chimes);
    QTest::keyClick(Name, Qt::Key_Return);
    // Should Return not have accepted the name, the dialog is rejected so that the handler below
    // still returns.
    if (Modal->isVisible()) Modal->done(QDialog::Rejected);
  });
  Form->OpenSoundBtnClick();
  // Only the file's name is compared, since the dialog may spell the folder differently.
  EXPECT_EQ(std::filesystem::path(Form->SoundEdit()->text().toStdString()).filename(),
            "chimes.wav");
}

TEST_F(OptionsTest, TheInvoiceNumberIsKeptOnlyBySave) {
  Start();
  auto Form = Open();
  Form->OptionsPageControl()->setCurrentIndex(3);
  Form->InvoiceEdit()->setFocus();
  Form->InvoiceEdit()->selectAll();
  QTest::keyClicks(Form->InvoiceEdit(), "42");
  // Makes sure 42 is the box's value before the form closes, so the 1 below shows that closing
  // discards it.
  Form->InvoiceEdit()->interpretText();
  Form->close();  // the window's close button
  EXPECT_EQ(Program->DM().GetNextInvoice(), 1);

  auto Again = Open();
  EXPECT_EQ(Again->InvoiceEdit()->value(), 1);
  Again->OptionsPageControl()->setCurrentIndex(3);
  Again->InvoiceEdit()->setFocus();
  Again->InvoiceEdit()->selectAll();
  QTest::keyClicks(Again->InvoiceEdit(), "42");
  // No interpretText this time: saving straight after the last key must still take the typed
  // number.
  Again->SaveBtnClick();
  EXPECT_EQ(Program->DM().GetNextInvoice(), 42);
}

TEST_F(OptionsTest, APastedLogoIsKeptWithItsPixelsAcrossARestart) {
  Start();
  QImage Logo(24, 12, QImage::Format_ARGB32);
  // Each pixel gets its own colour, so a shifted or scaled image would not compare equal. The
  // largest values, 230 for red and 220 for green, stay within a byte, and full opacity avoids
  // rounding by alpha.
  for (int Y = 0; Y < Logo.height(); ++Y)
    for (int X = 0; X < Logo.width(); ++X) Logo.setPixel(X, Y, qRgba(X * 10, Y * 20, 99, 255));
  auto Form = Open();
  // Text on the clipboard is not an image: the logo stays as it was.
  QApplication::clipboard()->setText("not a picture");
  Form->LogoDBImage()->PasteFromClipboard();
  EXPECT_TRUE(Form->LogoDBImage()->Bytes().isEmpty());
  QApplication::clipboard()->setImage(Logo);
  Form->LogoDBImage()->setFocus();
  // The key takes the route a user does, unlike the direct call above.
  QTest::keyClick(Form->LogoDBImage(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_FALSE(Form->LogoDBImage()->Bytes().isEmpty());
  SaveScreen(*Form, 0, "hourloom-options-logo.png");
  Form->SaveBtnClick();

  // A new program has to read the logo from the database, so the check cannot be met by what the
  // old one held in memory.
  Restart();
  auto Query = ShortQuery(false, {"SELECT logo FROM settings"});
  Query->Open();
  const std::string Stored = Query->FieldByName("logo")->AsString();
  Query->Close();
  // A PNG begins with an 8 byte signature whose bytes 1 to 3 are the letters PNG. The length is
  // checked before they are cut out.
  ASSERT_GT(Stored.size(), 8u);
  EXPECT_EQ(Stored.substr(1, 3), "PNG");
  QImage Read;
  ASSERT_TRUE(Read.loadFromData(reinterpret_cast<const uchar*>(Stored.data()),
                                static_cast<int>(Stored.size()), "PNG"));
  // The PNG reader may choose another pixel format, and images of different formats do not compare
  // equal, so both are brought to ARGB32.
  EXPECT_EQ(Read.convertToFormat(QImage::Format_ARGB32), Logo);
  auto Shown = Open();
  EXPECT_EQ(Shown->LogoDBImage()->Bytes().size(), static_cast<qsizetype>(Stored.size()));
}

// While it lives, a file of this process cannot grow past Bytes, as on a
// full disk: the write that would fails (EFBIG), whoever runs the test.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t Bytes) {
    // By default SIGXFSZ ends the process. Ignoring it before the limit is set turns an oversized
    // write into an ordinary failure the program can report.
    FSignal = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &FSaved);
    rlimit Limited = FSaved;
    // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
    // limit again without special rights.
    Limited.rlim_cur = Bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &Limited), 0);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FSaved);
    // Restored after the limit, so that the old signal action is never in force while files are
    // still limited.
    std::signal(SIGXFSZ, FSignal);
  }
  // A copy would restore the limit and the signal a second time, perhaps while another guard is
  // still meant to hold.
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit FSaved{};
  void (*FSignal)(int) = nullptr;
};

TEST_F(OptionsTest, ASettingsFileThatCannotBeWrittenIsReportedAndNothingChanges) {
  // 25 bytes long, which makes the limit below 33: room for the old text, but not for the full set
  // of keys a save writes.
  const std::string Before = "[Options]\nReminderType=3\n";
  WriteText(Folder() + "HRL.ini", Before);
  Start();
  auto Form = Open();
  Form->ReminderRadioGroup()->button(2)->click();
  Form->ReminderEdit()->setText(QStringLiteral("Stretch"));
  Form->InvoiceEdit()->setFocus();
  Form->InvoiceEdit()->selectAll();
  QTest::keyClicks(Form->InvoiceEdit(), "42");
  Form->InvoiceEdit()->interpretText();
  {
    // The limit holds for every file this process writes, not only HRL.ini. The block therefore
    // ends right after the save, before the checks and the second attempt.
    const TFileSizeLimit Full(Before.size() + 8);
    Form->SaveBtnClick();
  }
  // The message names the file and the write's own reason.
  EXPECT_EQ(
      Dialogs.Messages,
      std::vector<std::string>{"E:" + SettingsNotSavedText(Folder() + "HRL.ini", ShortWriteText)});
  // The form stays open with what was typed, so the user can try again.
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(IniText(), Before);
  // The running options and the settings row are as they were.
  EXPECT_EQ(Program->DM().Options().ReminderType, 3);
  EXPECT_EQ(Program->DM().Options().ReminderText, "Hourloom Reminder");
  EXPECT_FALSE(Main().OptionTimer()->isActive());
  EXPECT_EQ(Main().StatusPanel(2)->text(), "Reminder Off");
  // The invoice number lives in the database and not in the file. A failed file write must leave
  // it at 1 too, or half of the options would be saved.
  EXPECT_EQ(Column("SELECT * FROM settings", "nextinvoice"), std::vector<std::string>{"1"});

  // With room again the same form saves.
  Form->SaveBtnClick();
  // Nothing was typed again: the reminder type 2 and the number 42 below come from before the
  // failure.
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Program->DM().Options().ReminderType, 2);
  EXPECT_EQ(Column("SELECT * FROM settings", "nextinvoice"), std::vector<std::string>{"42"});
}

TEST_F(OptionsTest, ASoundFileThatIsAFolderIsRefusedNamingIt) {
  Start();
  std::filesystem::create_directories(Folder() + "bells");
  // With no settings file yet this is empty, and the comparison at the end then shows that the
  // refused save wrote nothing into one.
  const std::string Before = IniText();
  auto Form = Open();
  Form->PlaySoundCheckBox()->setChecked(true);
  Form->SoundEdit()->setText(QString::fromStdString(Folder() + "bells"));
  Form->SaveBtnClick();
  EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{
                                  "W:" + PathRefusedText("The reminder sound cannot be played from",
                                                         Folder() + "bells", "it is a folder")});
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(IniText(), Before);
}

TEST_F(OptionsTest, ToolsKeysThatCannotBeWrittenAtCloseAreReported) {
  Start();
  // Changes a toolbar setting, so that the program has something to write when it ends.
  Main().Toolbar1()->trigger();
  // A folder where the file should be: it can be neither read nor replaced.
  std::filesystem::create_directory(Folder() + "HRL.ini");
  // Destroying the program is what triggers the write. Dialogs belongs to the fixture and still
  // holds the message afterwards.
  Program.reset();
  EXPECT_EQ(Dialogs.Messages,
            std::vector<std::string>{"E:" +
                                     SettingsNotSavedText(Folder() + "HRL.ini", "it is a folder")});
  EXPECT_TRUE(std::filesystem::is_directory(Folder() + "HRL.ini"));
}

TEST_F(OptionsTest, WithoutTrayOrNotificationServiceTheReminderShowsInTheStatusBar) {
  Start();
  // The program's own desktop, with no tray and a notification service
  // that no bus has.
  TDesktopNotifications Nowhere("Hourloom", "org.hourloom.test.NoSuchService");
  TMainDesktop Desktop = Main().Desktop();
  // Both ways of showing a balloon are now closed, which leaves the status bar as the place for
  // the text.
  Desktop.TrayAvailable = false;
  Desktop.Balloons = &Nowhere;
  Main().SetDesktop(Desktop);
  Main().show();
  auto Form = Open();
  Form->ReminderEdit()->setText(QStringLiteral("Stand up – stretch"));
  Form->DisplayTextCheckBox()->setChecked(true);
  Form->PlaySoundCheckBox()->setChecked(false);
  QTest::mouseClick(Form->ReminderBtn(), Qt::LeftButton);
  // The status bar has no separate title, so title and text are joined into one line.
  EXPECT_EQ(Main().statusBar()->currentMessage(), QStringLiteral("Reminder: Stand up – stretch"));
  EXPECT_TRUE(Dialogs.Messages.empty());
}

}  // namespace
}  // namespace vorlex::testing
