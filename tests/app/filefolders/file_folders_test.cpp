// Where the file dialogs start, as a user meets them: the options' sound
// dialog leaves its folder to no other dialog; a dialog starts in the
// documents folder until the user saves somewhere, then where they last
// saved a file of that kind; no dialog moves the process's current folder.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "app/filefolders/file_folders.h"
#include "app/forms/options/options_form.h"
#include "app/reports/preview/preview_dialogs.h"
#include "tests/app/main/app_fixture.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

// The environment variable Name set to Value while it lives.
class TEnvironment {
 public:
  TEnvironment(const char* Name, const std::string& Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    FHad = std::getenv(Name) != nullptr;
    ::setenv(Name, Value.c_str(), 1);
  }
  ~TEnvironment() {
    if (FHad)
      ::setenv(FName, FOld.c_str(), 1);
    else
      ::unsetenv(FName);
  }
  TEnvironment(const TEnvironment&) = delete;
  TEnvironment& operator=(const TEnvironment&) = delete;

 private:
  const char* FName;
  std::string FOld;
  bool FHad = false;
};

class FileFoldersTest : public AppTest {
 public:
  void SetUp() override {
    AppTest::SetUp();
    fs::create_directories(Desk.Path() + "/Documents");
    fs::create_directories(Desk.Path() + "/config");
    ForgetFileDialogFolders();
    Start();
  }
  void TearDown() override {
    ForgetFileDialogFolders();
    AppTest::TearDown();
  }
  QString Documents() const { return QString::fromStdString(Desk.Path() + "/Documents"); }

  // Answers the next modal file dialog: notes the folder it started in and
  // chooses Path.
  static void Answer(QString* StartedIn, const std::string& Path) {
    QTimer::singleShot(0, [=] {
      auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (Dialog == nullptr) {
        ADD_FAILURE() << "no file dialog for " << Path;
        return;
      }
      *StartedIn = Dialog->directory().absolutePath();
      Dialog->selectFile(QString::fromStdString(Path));
      static_cast<QDialog*>(Dialog)->accept();
    });
  }

  TempDir Desk;
  // The user's home with its documents folder (no user-dirs file: the
  // desktop's default "Documents").
  TEnvironment Home{"HOME", Desk.Path()};
  TEnvironment Config{"XDG_CONFIG_HOME", Desk.Path() + "/config"};
};

TEST_F(FileFoldersTest, AfterTheSoundDialogExportsStartInDocumentsThenWhereTheLastWasSaved) {
  const fs::path Working = fs::current_path();
  fs::create_directories(Folder() + "sounds");
  WriteText(Folder() + "sounds/bell.wav", "RIFF");
  QString Started;
  Answer(&Started, Folder() + "sounds/bell.wav");
  Program->Options().OpenSoundBtnClick();
  EXPECT_EQ(Program->Options().SoundEdit()->text().toStdString(), Folder() + "sounds/bell.wav");
  EXPECT_EQ(fs::canonical(Started.toStdString()), fs::canonical(Folder() + "sounds"));

  const std::string Reports = Desk.Path() + "/reports";
  fs::create_directories(Reports);
  TPreviewDialogs Preview;
  const std::string Pdf = "PDF file (*.pdf)";
  Answer(&Started, Reports + "/week.pdf");
  EXPECT_EQ(Preview.SaveFileName(nullptr, Pdf), Reports + "/week.pdf");
  EXPECT_EQ(Started, Documents());
  Answer(&Started, Reports + "/month.pdf");
  EXPECT_EQ(Preview.SaveFileName(nullptr, Pdf), Reports + "/month.pdf");
  EXPECT_EQ(Started, QString::fromStdString(Reports));
  // Another kind of file keeps its own folder.
  Answer(&Started, Desk.Path() + "/Documents/week.hrp");
  Preview.SaveFileName(nullptr, "Prepared report (*.hrp)");
  EXPECT_EQ(Started, Documents());
  EXPECT_EQ(fs::current_path(), Working);
}

TEST_F(FileFoldersTest, AFolderThatIsGoneGivesWayToTheDocumentsFolder) {
  const std::string Gone = Desk.Path() + "/gone";
  fs::create_directories(Gone);
  RememberFileDialogFolder("backup", QString::fromStdString(Gone + "/a.bkp"));
  EXPECT_EQ(FileDialogFolder("backup"), QString::fromStdString(Gone));
  fs::remove(Gone);
  EXPECT_EQ(FileDialogFolder("backup"), Documents());
  RememberFileDialogFolder("backup", {});
  EXPECT_EQ(FileDialogFolder("backup"), Documents());
}

}  // namespace
}  // namespace vorlex::testing
