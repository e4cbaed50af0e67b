// The backup and restore forms over a real program: a backup and a restore
// bring every table back as it was, with a safety backup of the changed
// state named after the clock; cancelling, "No", short names, bad and
// crafted files, failing writes, an uncreatable safety folder, a read-only
// target and a timed activity each leave the data as it was and say why.

#include <sys/stat.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "app/data/data_module.h"
#include "app/filefolders/file_folders.h"
#include "app/filefolders/path_kinds.h"
#include "app/forms/backup/backup_common.h"
#include "app/forms/backup/backup_data.h"
#include "app/forms/backup/restore_backup.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "engine/storage/database/backup_format.h"
#include "tests/app/forms/forms_fixture.h"
#include "tests/app/forms/modal_steps.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

// Every row of every table, as text, by table.
using TSnapshot = std::map<std::string, std::vector<std::string>>;

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

// Every file under Folder, relative to it.
std::set<std::string> FilesUnder(const std::string& Folder) {
  std::set<std::string> Names;
  for (const auto& Entry : fs::recursive_directory_iterator(Folder))
    Names.insert(fs::relative(Entry.path(), Folder).string());
  return Names;
}

class BackupFormsTest : public FormsTest {
 public:
  void SetUp() override {
    FormsTest::SetUp();
    // Every case's dialogs start where a new program's would: a folder an
    // earlier case chose (/proc, whose files a file dialog reads as root
    // and may wait on) is not the next case's.
    ForgetFileDialogFolders();
    FArtefacts = fs::current_path();
    Start();
    Exec("INSERT INTO client (clientname, contactname) VALUES ('O''Brien & Co', 'Pat')");
    AddGardenProject();
    AddProject("Shed", 1, 1);
    Exec(
        "INSERT INTO activity (projectID, activefrom, activeto, notes, perhour, totalhoursasdec, "
        "username) VALUES (1, '2026-12-10 09:00:00', '2026-12-10 10:30:00', 'Digging', 45, 1.5, "
        "'pat')");
    Exec(
        "INSERT INTO activity (projectID, activefrom, activeto, notes, perhour, totalhoursasdec, "
        "username) VALUES (2, '2026-12-10 11:00:00', '2026-12-10 11:15:00', 'Roof', 45, 0.25, "
        "'pat')");
    Main().UpdateProjectBox();
  }
  void TearDown() override {
    fs::current_path(FArtefacts);
    FormsTest::TearDown();
  }

  // A screen of a form beside the test, whatever the current folder is.
  void Screen(QWidget* Form, const char* Name) {
    QApplication::processEvents();
    const std::string Path = (FArtefacts / Name).string();
    EXPECT_TRUE(Form->grab().save(QString::fromStdString(Path), "PNG")) << Path;
  }

  static TSnapshot Snapshot() {
    TSnapshot Tables;
    for (const char* Table :
         {"activity", "project", "billing", "client", "projectstatus", "settings"}) {
      auto Query = ShortQuery(false, {std::string("SELECT * FROM ") + Table});
      Query->Open();
      for (Query->First(); !Query->Eof(); Query->Next()) {
        std::string Row;
        for (int Index = 0; Index < Query->FieldCount(); ++Index)
          Row += Query->Fields().Fields(Index)->AsString() + "|";
        Tables[Table].push_back(Row);
      }
    }
    return Tables;
  }

  TBackupData& Backup() { return Program->BackupData(); }
  TRestoreBackup& Restore() { return Program->RestoreBackup(); }

  void WithForm(TMainForm Entry, const std::function<void(QDialog&)>& Steps) {
    WorkModalForm(Main().FormAction(Entry), Steps);
  }

  // A backup through the backup form into Path; the messages it gave.
  std::vector<std::string> BackUpTo(const std::string& Path) {
    Dialogs.Messages.clear();
    WithForm(TMainForm::mfBackupData, [&](QDialog&) {
      ChooseFile(Backup().BackupSaveDialog(), QString::fromStdString(Path));
      Press(Backup().BackupBtn());
    });
    return std::exchange(Dialogs.Messages, {});
  }

  // A restore through the restore form from Path (empty: the open dialog
  // is cancelled); the messages it gave.
  std::vector<std::string> RestoreFrom(const std::string& Path) {
    Dialogs.Messages.clear();
    WithForm(TMainForm::mfRestoreBackup, [&](QDialog& Form) {
      ChooseFile(Restore().RestoreOpenDialog(), QString::fromStdString(Path));
      Press(Restore().RestoreBtn());
      EXPECT_FALSE(Form.isVisible());
    });
    return std::exchange(Dialogs.Messages, {});
  }

  std::string Question() const {
    return std::string("C:") + RestoreQuestionHead + Folder() + "safety" + RestoreQuestionTail;
  }
  std::vector<std::string> SafetyFiles() const {
    std::vector<std::string> Names;
    if (!fs::is_directory(Folder() + "safety")) return Names;
    for (const auto& Entry : fs::directory_iterator(Folder() + "safety"))
      Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  fs::path FArtefacts;
};

TEST_F(BackupFormsTest, ABackupAndARestoreBringEveryTableBackAndKeepTheChangedStateAside) {
  const TSnapshot AtBackup = Snapshot();
  const std::string File = Folder() + "before.bkp";
  QString Proposed;
  WithForm(TMainForm::mfBackupData, [&](QDialog& Form) {
    EXPECT_EQ(Form.windowTitle(), "Backup Data");
    QListWidget* Tables = Backup().TablesCheckListBox();
    EXPECT_FALSE(Tables->isEnabled());
    std::vector<std::string> Names;
    for (int Row = 0; Row < Tables->count(); ++Row) {
      Names.push_back(Tables->item(Row)->text().toStdString());
      EXPECT_EQ(Tables->item(Row)->checkState(), Qt::Checked);
    }
    EXPECT_EQ(Names, (std::vector<std::string>{"activity", "billing", "client", "project",
                                               "projectstatus", "settings"}));
    // Today, 11 December 2026, as "ddmmyy".
    EXPECT_EQ(Backup().BackupMaskEdit()->text(), "111226");
    EXPECT_EQ(Backup().DescriptionEdit()->text(), "Daily Backup");
    EXPECT_FALSE(Backup().SaveLogBtn()->isEnabled());
    EXPECT_EQ(Backup().BackupSaveDialog()->windowTitle(), "Save Backup To:");
    EXPECT_EQ(Backup().BackupSaveDialog()->nameFilters(),
              QStringList{"Quorvane Backup File (*.bkp)"});
    Type(Backup().DescriptionEdit(), "Before the big change");
    ChooseFile(Backup().BackupSaveDialog(), QString::fromStdString(File), &Proposed);
    Press(Backup().BackupBtn());
    EXPECT_EQ(LastMessage(), std::string("I:") + BackupSucceededText);
    const QString Log = Backup().BackupLogMemo()->toPlainText();
    EXPECT_TRUE(Log.contains("Backup of table activity completed")) << Log.toStdString();
    EXPECT_TRUE(Log.endsWith(QString(74, '-'))) << Log.toStdString();
    ASSERT_TRUE(Backup().SaveLogBtn()->isEnabled());
    Screen(&Form, "backup-data.png");

    // The log as it shows, proposed under the backup's name.
    const std::string LogFile = Folder() + "before.log";
    QString LogProposed;
    ChooseFile(Backup().LogSaveDialog(), QString::fromStdString(LogFile), &LogProposed);
    Press(Backup().SaveLogBtn());
    EXPECT_EQ(LogProposed, "111226");
    EXPECT_EQ(ReadFile(LogFile), Log.toStdString() + "\n");
  });
  EXPECT_EQ(Proposed, "111226");
  EXPECT_TRUE(fs::exists(File));
  // No dialog moves the process's current folder.
  EXPECT_EQ(fs::current_path(), FArtefacts);

  // A day later: an activity more, and "Garden" deleted with its activities.
  SetNow(At(2026, 12, 12, 9, 30, 15));
  Exec(
      "INSERT INTO activity (projectID, activefrom, activeto, notes, perhour, totalhoursasdec, "
      "username) VALUES (2, '2026-12-12 08:00:00', '2026-12-12 09:00:00', 'Door', 45, 1, 'pat')");
  Exec("DELETE FROM activity WHERE projectID = 1");
  Exec("DELETE FROM project WHERE projectID = 1");
  Main().UpdateProjectBox();
  const TSnapshot Changed = Snapshot();
  ASSERT_NE(Changed, AtBackup);

  Dialogs.OnConfirm = [&] {
    // What the user reads before answering.
    EXPECT_EQ(Restore().DescriptionEdit()->text(), "Before the big change");
    EXPECT_EQ(Restore().DateEdit()->text(), "2026-12-11 13:05:09");
    EXPECT_EQ(Restore().TablesListBox()->count(), 6);
    Screen(&Restore(), "restore-backup.png");
  };
  EXPECT_EQ(Restore().RestoreOpenDialog()->windowTitle(), "Open Backup");
  EXPECT_EQ(Restore().RestoreOpenDialog()->nameFilters(), QStringList{"HRL Backup (*.bkp)"});
  EXPECT_EQ(RestoreFrom(File),
            (std::vector<std::string>{Question(), std::string("I:") + RestoredText}));
  Dialogs.OnConfirm = nullptr;
  EXPECT_EQ(Snapshot(), AtBackup);
  // The main window shows the restored project again.
  EXPECT_EQ(Main().ProjectComboBox()->findText("Garden"), 0);
  EXPECT_EQ(fs::current_path(), FArtefacts);

  // The safety backup holds the state the restore replaced.
  ASSERT_EQ(SafetyFiles(), std::vector<std::string>{"safety121226_093015.bkp"});
  SetNow(At(2026, 12, 12, 9, 45, 0));
  EXPECT_EQ(RestoreFrom(Folder() + "safety/safety121226_093015.bkp"),
            (std::vector<std::string>{Question(), std::string("I:") + RestoredText}));
  EXPECT_EQ(Snapshot(), Changed);
  EXPECT_EQ(Main().ProjectComboBox()->findText("Garden"), -1);
}

TEST_F(BackupFormsTest, CancellingOrAnsweringNoRestoresNothingButLeavesASafetyBackup) {
  const std::string File = Folder() + "first.bkp";
  ASSERT_EQ(BackUpTo(File), std::vector<std::string>{std::string("I:") + BackupSucceededText});
  Exec("DELETE FROM activity");
  const TSnapshot Now = Snapshot();

  EXPECT_TRUE(RestoreFrom("").empty());
  EXPECT_EQ(SafetyFiles(), std::vector<std::string>{"safety111226_130509.bkp"});
  EXPECT_EQ(Snapshot(), Now);

  SetNow(At(2026, 12, 11, 13, 6, 0));
  Dialogs.Answer = false;
  EXPECT_EQ(RestoreFrom(File),
            (std::vector<std::string>{Question(), std::string("W:") + NotRestoredText}));
  EXPECT_EQ(Snapshot(), Now);
  EXPECT_EQ(SafetyFiles(),
            (std::vector<std::string>{"safety111226_130509.bkp", "safety111226_130600.bkp"}));
}

TEST_F(BackupFormsTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
  const std::string File = Folder() + "same.bkp";
  WriteFile(File, "older");
  for (const bool Agree : {false, true}) {
    SCOPED_TRACE(Agree);
    bool Asked = false;
    WithForm(TMainForm::mfBackupData, [&](QDialog&) {
      QFileDialog* Dialog = Backup().BackupSaveDialog();
      QTimer::singleShot(0, Dialog, [&, Dialog, Agree] {
        // The file dialog's own question comes up when the name is taken.
        QTimer::singleShot(0, Dialog, [&, Agree] {
          auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (Box == nullptr) return;
          Asked = true;
          Box->button(Agree ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        Name->setText(QString::fromStdString(File));
        QTest::keyClick(Name, Qt::Key_Return);
        if (Dialog->isVisible()) Dialog->reject();
      });
      Press(Backup().BackupBtn());
    });
    EXPECT_TRUE(Asked);
    EXPECT_EQ(ReadFile(File) == "older", !Agree);
  }
}

TEST_F(BackupFormsTest, TheNameAndDescriptionTakeOnlyWhatTheyCanHold) {
  WithForm(TMainForm::mfBackupData, [&](QDialog&) {
    QLineEdit* Name = Backup().BackupMaskEdit();
    Type(Name, "a-b.c/d+efghij12345");
    EXPECT_EQ(Name->text(), "abcdefghij");
    Type(Name, "ab");
    EXPECT_FALSE(Name->hasAcceptableInput());
    // No dialog may open for a refused name.
    bool DialogShown = false;
    QTimer::singleShot(0, Backup().BackupSaveDialog(), [&] {
      if (Backup().BackupSaveDialog()->isVisible()) {
        DialogShown = true;
        Backup().BackupSaveDialog()->reject();
      }
    });
    Press(Backup().BackupBtn());
    EXPECT_FALSE(DialogShown);
    EXPECT_EQ(LastMessage(), std::string("W:") + BackupNameTooShortText);
    Type(Name, "abc");
    EXPECT_TRUE(Name->hasAcceptableInput());

    Type(Backup().DescriptionEdit(), QString(60, 'x'));
    EXPECT_EQ(Backup().DescriptionEdit()->text(), QString(50, 'x'));
  });
  EXPECT_TRUE(FilesUnder(Folder()).count("ab.bkp") == 0);
}

// Files that are not backups a restore can use.
struct TBadFile {
  const char* Label;
  // Makes the file from a good backup's bytes.
  std::function<std::string(const std::string& Good)> Make;
  // Whether its header reads, so that the user is asked first.
  bool Asked;
};

std::string CraftedClimbingBackup() {
  // A backup whose stored file names leave the data folder.
  const std::string Path = fs::temp_directory_path() / ("climb-" + std::to_string(::getpid()));
  {
    TEngineFile File;
    File.FileName = Path;
    File.CreateFile();
    TBackupHeader Header;
    Header.SignatureDigest = DataEngine().FileSettings().SignatureDigest;
    Header.Description = "crafted";
    Header.TableNames = {"../activity"};
    WriteBackupHeader(File, Header);
    WriteBackupString(File, "../activity.dat");
    WriteBackupInt32(File, 0);
    WriteBackupInt64(File, 4);
    File.Write("ABCD", 4);
    WriteBackupString(File, "../activity.idx");
    WriteBackupInt64(File, 0);
  }
  std::string Bytes = ReadFile(Path);
  fs::remove(Path);
  return Bytes;
}

TEST_F(BackupFormsTest, BadFilesAreRefusedWithAClearMessageAndChangeNothing) {
  const std::string Good = Folder() + "good.bkp";
  ASSERT_EQ(BackUpTo(Good), std::vector<std::string>{std::string("I:") + BackupSucceededText});
  const std::string GoodBytes = ReadFile(Good);
  const TSnapshot Before = Snapshot();

  const TBadFile Cases[] = {
      {"empty", [](const std::string&) { return std::string(); }, false},
      {"text", [](const std::string&) { return std::string("Dear diary,\nnot a backup.\n"); },
       false},
      {"cut in its header", [](const std::string& Bytes) { return Bytes.substr(0, 30); }, false},
      {"cut short", [](const std::string& Bytes) { return Bytes.substr(0, Bytes.size() / 2); },
       true},
      {"climbing names", [](const std::string&) { return CraftedClimbingBackup(); }, true},
  };
  int Minute = 10;
  for (const TBadFile& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    const std::string Bad = Folder() + "bad.bkp";
    WriteFile(Bad, Case.Make(GoodBytes));
    const std::set<std::string> FilesBefore = FilesUnder(Folder() + "data");
    SetNow(At(2026, 12, 11, 14, Minute++, 0));
    const std::vector<std::string> Messages = RestoreFrom(Bad);
    if (Case.Asked) {
      EXPECT_EQ(Messages,
                (std::vector<std::string>{Question(), std::string("W:") + RestoreFailedText}));
    } else {
      EXPECT_EQ(Messages, std::vector<std::string>{std::string("W:") + UnreadableBackupHead + Bad +
                                                   UnreadableBackupTail});
    }
    EXPECT_EQ(Snapshot(), Before);
    EXPECT_EQ(FilesUnder(Folder() + "data"), FilesBefore);
    // Where "../activity.dat" would have gone from the data folder.
    EXPECT_FALSE(fs::exists(Folder() + "activity.dat"));
    EXPECT_FALSE(fs::exists(Folder() + "activity.idx"));
  }
}

TEST_F(BackupFormsTest, AFullDiskFailsTheBackupWithItsLogAndTheRestoreWithTheDataAsBefore) {
  const std::string File = Folder() + "full.bkp";
  WithForm(TMainForm::mfBackupData, [&](QDialog& Form) {
    ChooseFile(Backup().BackupSaveDialog(), QString::fromStdString(File));
    {
      const OSFailureInjection::Scope Disarm;
      OSFailureInjection::Arm("OSFileWrite", 1, ENOSPC, OSFailureInjection::Always);
      Press(Backup().BackupBtn());
    }
    EXPECT_EQ(LastMessage(), std::string("I:") + BackupFailedText);
    const QString Log = Backup().BackupLogMemo()->toPlainText();
    EXPECT_TRUE(Log.contains("Error during backup of database")) << Log.toStdString();
    // The log names the file the user chose, not the name it is written
    // under.
    EXPECT_TRUE(Log.contains(QString::fromStdString("'" + File + "'"))) << Log.toStdString();
    EXPECT_FALSE(Log.contains(".writing")) << Log.toStdString();
    Screen(&Form, "backup-failed.png");
  });
  EXPECT_FALSE(fs::exists(File));

  ASSERT_EQ(BackUpTo(File), std::vector<std::string>{std::string("I:") + BackupSucceededText});
  Exec("DELETE FROM activity WHERE projectID = 2");
  const TSnapshot Before = Snapshot();
  OSFailureInjection::Scope Disarm;
  // The safety backup is written; the restore's own writes fail, until it
  // has given up.
  Dialogs.OnConfirm = [] {
    OSFailureInjection::Arm("OSFileWrite", 1, ENOSPC, OSFailureInjection::Always);
  };
  Program->DM().TallybookDatabase().OnRestoreLog = [](TObject*, const std::string& Line) {
    if (Line.starts_with("Error during restore")) OSFailureInjection::DisarmAll();
  };
  const std::vector<std::string> Messages = RestoreFrom(File);
  Dialogs.OnConfirm = nullptr;
  Program->DM().TallybookDatabase().OnRestoreLog = nullptr;
  EXPECT_EQ(Messages,
            (std::vector<std::string>{Question(), std::string("W:") + RestoreFailedText}));
  EXPECT_EQ(Snapshot(), Before);
  EXPECT_EQ(SafetyFiles().size(), 1u);
}

TEST_F(BackupFormsTest, NoRestoreIsOfferedWithoutASafetyBackupNorWhileTiming) {
  const std::string File = Folder() + "kept.bkp";
  ASSERT_EQ(BackUpTo(File), std::vector<std::string>{std::string("I:") + BackupSucceededText});
  Exec("DELETE FROM activity");
  const TSnapshot Before = Snapshot();

  // A file where the folder should be: the folder cannot be made.
  WriteFile(Folder() + "safety", "in the way");
  EXPECT_EQ(RestoreFrom(File),
            std::vector<std::string>{
                std::string("I:") + SafetyFolderMissingText + "\n\n" +
                PathRefusedText("The folder", Folder() + "safety", "it is not a folder")});
  fs::remove(Folder() + "safety");

  Main().ProjectComboBox()->setCurrentIndex(0);
  Main().ProjectComboBoxChange();
  Main().StartBtnClick();
  ASSERT_EQ(Main().Timing(), 1);
  EXPECT_EQ(RestoreFrom(File),
            std::vector<std::string>{std::string("W:") + RestoreWhileTimingText});
  EXPECT_FALSE(fs::exists(Folder() + "safety"));
  EXPECT_EQ(Snapshot(), Before);
}

// A folder nobody may add to refuses the backup before anything is written,
// for root as for any other user (the permission bits decide); a file the
// system will not make fails the backup itself, and the log says so.
TEST_F(BackupFormsTest, ABackupIntoAFolderNobodyMayWriteIsRefusedOrFailsWithItsLog) {
  const std::string Sealed = Folder() + "sealed";
  fs::create_directory(Sealed);
  ::chmod(Sealed.c_str(), 0555);
  const std::string Target = Sealed + "/hourloom.bkp";
  const TSnapshot Before = Snapshot();
  WithForm(TMainForm::mfBackupData, [&](QDialog&) {
    ChooseFile(Backup().BackupSaveDialog(), QString::fromStdString(Target));
    Press(Backup().BackupBtn());
    EXPECT_EQ(LastMessage(), "W:" + PathRefusedText("The backup cannot be written to", Target,
                                                    "its folder " + Sealed +
                                                        " cannot be written: Permission denied"));
    EXPECT_TRUE(Backup().BackupLogMemo()->toPlainText().isEmpty());
  });
  EXPECT_FALSE(fs::exists(Target));
  EXPECT_EQ(Snapshot(), Before);
  ::chmod(Sealed.c_str(), 0755);

  // A file the system refuses to make all the same: the backup itself
  // fails, and its log names the file the user chose and tells of no file
  // made.
  const std::string Refused = Folder() + "refused.bkp";
  WithForm(TMainForm::mfBackupData, [&](QDialog&) {
    ChooseFile(Backup().BackupSaveDialog(), QString::fromStdString(Refused));
    {
      const OSFailureInjection::Scope Disarm;
      OSFailureInjection::Arm("OSFileCreate", 1, EACCES, OSFailureInjection::Always);
      Press(Backup().BackupBtn());
    }
    EXPECT_EQ(LastMessage(), std::string("I:") + BackupFailedText);
    const QString Log = Backup().BackupLogMemo()->toPlainText();
    EXPECT_TRUE(Log.contains("Error during backup of database")) << Log.toStdString();
    EXPECT_TRUE(Log.contains(QString::fromStdString("'" + Refused + "'"))) << Log.toStdString();
    EXPECT_FALSE(Log.contains(".writing")) << Log.toStdString();
    EXPECT_FALSE(Log.contains(" created")) << Log.toStdString();
  });
  EXPECT_FALSE(fs::exists(Refused));
  EXPECT_EQ(Snapshot(), Before);
}

TEST_F(BackupFormsTest, ABackupTargetInAFileForAFolderIsRefusedNamingIt) {
  WriteFile(Folder() + "in the way", "a file");
  const std::string Target = Folder() + "in the way/hourloom.bkp";
  const TSnapshot Before = Snapshot();
  WithForm(TMainForm::mfBackupData, [&](QDialog&) {
    ChooseFile(Backup().BackupSaveDialog(), QString::fromStdString(Target));
    Press(Backup().BackupBtn());
    EXPECT_EQ(LastMessage(),
              "W:" + PathRefusedText("The backup cannot be written to", Target,
                                     "its folder " + Folder() + "in the way is not a folder"));
    EXPECT_TRUE(Backup().BackupLogMemo()->toPlainText().isEmpty());
  });
  EXPECT_EQ(ReadFile(Folder() + "in the way"), "a file");
  EXPECT_EQ(Snapshot(), Before);
}

}  // namespace
}  // namespace vorlex::testing
