// Paths of the wrong kind given to a database: a folder, a pipe, a missing
// folder or one below a file where a backup file belongs, and a file or a
// missing folder where the database's own folder belongs. Each is refused
// naming the path as given, before the log tells of any success and before
// anything is made or changed; no error names a file the engine writes
// under a name of its own (a backup or a restored table being written).
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/strings/path_utils.h"
#include "tests/engine/storage/database/backup_fixture.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

// Every file below a folder, with its bytes; folders and pipes by their kind.
using TTree = std::map<std::string, std::string>;

TTree TreeOf(const std::string& Root) {
  TTree Tree;
  for (const auto& Entry : fs::recursive_directory_iterator(Root)) {
    const std::string Name = Entry.path().string();
    if (Entry.is_regular_file())
      Tree[Name] = StoredBytes(Name);
    else
      Tree[Name] = Entry.is_directory() ? "<folder>" : "<other>";
  }
  return Tree;
}

bool Contains(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

// What the engine error of Action said: its code and message.
template <class TAction>
std::pair<int, std::string> RaisedBy(TAction&& Action) {
  try {
    Action();
  } catch (const EVORLEXEngineError& E) {
    return {E.ErrorCode, E.what()};
  }
  return {0, ""};
}

class DatabasePathsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    fs::create_directory(Elsewhere / "folder");
    WriteText(Elsewhere / "file.txt", "a file");
    ASSERT_EQ(::mkfifo((Elsewhere / "pipe").c_str(), 0600), 0);
  }
  // Both folders the test works in, with every file's bytes.
  TTree Everything() const {
    TTree Tree = TreeOf(Directory.Path());
    Tree.merge(TreeOf(Elsewhere.Path()));
    return Tree;
  }

  // Paths where no backup file can be: what stands there, and the code.
  struct TWrongFile {
    std::string Path;
    int Code;
  };
  std::vector<TWrongFile> WrongBackupFiles() const {
    return {{Elsewhere / "folder", VORLEX_OSEACCES},
            {Elsewhere / "pipe", VORLEX_OSENODEV},
            {Elsewhere / "missing/b.vbk", VORLEX_OSENOENT},
            {Elsewhere / "file.txt/b.vbk", VORLEX_OSENOENT}};
  }

  TempDir Elsewhere;
};

// The log holds the error line alone: no backup was started, no file
// created, no table backed up.
TEST_F(DatabasePathsTest, BackupToWhatCannotBeABackupFileTellsOfNothingButTheError) {
  auto Database = OpenDatabase();
  MakeBackupTable(*Database, "t", {.Records = 3});
  const TTree Before = Everything();
  for (const TWrongFile& Target : WrongBackupFiles()) {
    SCOPED_TRACE(Target.Path);
    TBackupRecorder Recorder;
    Recorder.Attach(*Database);
    EXPECT_FALSE(Database->Backup(Target.Path, "", 6, {"t"}, false, false));
    ASSERT_EQ(Recorder.Lines.size(), 1u) << Recorder.Last();
    EXPECT_EQ(Recorder.Last().rfind(ErrorLine("backup", RemoveBS(Path()), Target.Code), 0), 0u)
        << Recorder.Last();
    EXPECT_TRUE(Contains(Recorder.Last(), "'" + Target.Path + "'")) << Recorder.Last();
    EXPECT_EQ(Everything(), Before);
  }
}

// A folder that lets nobody create the file (as a read-only folder does
// for all but root) fails the backup naming the backup file, not the name
// it is written under; nothing is left behind.
TEST_F(DatabasePathsTest, BackupThatCannotCreateItsFileNamesTheBackupFile) {
  auto Database = OpenDatabase();
  MakeBackupTable(*Database, "t", {.Records = 3});
  const std::string BackupFile = Elsewhere / "b.vbk";
  const TTree Before = Everything();
  TBackupRecorder Recorder;
  Recorder.Attach(*Database);
  {
    OSFailureInjection::Scope Disarm;
    OSFailureInjection::Arm("OSFileCreate", 1, EACCES);
    EXPECT_FALSE(Database->Backup(BackupFile, "", 6, {"t"}, false, false));
  }
  ASSERT_EQ(Recorder.Lines.size(), 2u);
  EXPECT_EQ(Recorder.Lines[0].rfind("Backup of database ", 0), 0u);
  EXPECT_EQ(Recorder.Last().rfind(ErrorLine("backup", RemoveBS(Path()), VORLEX_OSEACCES), 0), 0u)
      << Recorder.Last();
  EXPECT_TRUE(Contains(Recorder.Last(), "'" + BackupFile + "'")) << Recorder.Last();
  EXPECT_EQ(Everything(), Before);
}

// A restore from what is no backup file is refused by what stands there
// (a folder is no missing file), and so is a look at its information; a
// restore whose table file cannot be written names that table file.
TEST_F(DatabasePathsTest, RestoreFromWhatIsNoBackupFileIsRefusedNamingIt) {
  auto Database = OpenDatabase();
  MakeBackupTable(*Database, "t", {.Records = 3});
  const std::string BackupFile = Elsewhere / "b.vbk";
  ASSERT_TRUE(Database->Backup(BackupFile, "", 6, {"t"}, false, false));
  const TTree Before = Everything();
  std::vector<TWrongFile> Sources = WrongBackupFiles();
  Sources.push_back({Elsewhere / "missing.vbk", VORLEX_OSENOENT});
  for (const TWrongFile& Source : Sources) {
    SCOPED_TRACE(Source.Path);
    TBackupRecorder Recorder;
    Recorder.Attach(*Database);
    EXPECT_FALSE(Database->Restore(Source.Path, {"t"}, false, false));
    ASSERT_EQ(Recorder.Lines.size(), 1u) << Recorder.Last();
    EXPECT_EQ(Recorder.Last().rfind(ErrorLine("restore", RemoveBS(Path()), Source.Code), 0), 0u)
        << Recorder.Last();
    EXPECT_TRUE(Contains(Recorder.Last(), "'" + Source.Path + "'")) << Recorder.Last();
    std::string Description;
    double When = 0;
    std::vector<std::string> Names;
    EXPECT_FALSE(Database->BackupInfo(Source.Path, Description, When, Names));
    EXPECT_EQ(Everything(), Before);
  }

  // The restore's first file is the record of its swap, named as the
  // table; the second the staged data file, named as the table's file.
  for (const auto& [Nth, Named] : {std::pair<int, std::string>{1, "t"}, {2, Path() + "t.dat"}}) {
    SCOPED_TRACE(Named);
    TBackupRecorder Recorder;
    Recorder.Attach(*Database);
    {
      OSFailureInjection::Scope Disarm;
      OSFailureInjection::Arm("OSFileCreate", Nth, EACCES);
      EXPECT_FALSE(Database->Restore(BackupFile, {"t"}, false, false));
    }
    EXPECT_TRUE(Contains(Recorder.Last(), "'" + Named + "'")) << Recorder.Last();
    EXPECT_EQ(Everything(), Before);
  }
}

// A database's folder: a file, a pipe or a path below a file is refused
// when the database is opened, naming the path; a missing folder opens a
// read-only database in which making or restoring a table is refused
// naming the folder, which stays missing.
TEST_F(DatabasePathsTest, ADatabaseFolderThatIsNoFolderIsRefusedNamingIt) {
  const struct {
    std::string Path;
    int Code;
  } Cases[] = {{Elsewhere / "file.txt", VORLEX_OSEACCES},
               {Elsewhere / "pipe", VORLEX_OSEACCES},
               {Elsewhere / "file.txt/db", VORLEX_OSENOENT}};
  const TTree Before = Everything();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    const auto [Code, Message] =
        RaisedBy([&] { TDataDirectory(Session.get(), "", Case.Path + "/"); });
    EXPECT_EQ(Code, Case.Code);
    EXPECT_TRUE(Contains(Message, "'" + Case.Path + "'")) << Message;
    EXPECT_EQ(
        RaisedBy([&] { Session->OpenDataDirectory("", Case.Path, false, false, false); }).first,
        Case.Code);
    EXPECT_FALSE(Session->GetHasOpenDirectories());
  }
  EXPECT_EQ(Everything(), Before);

  const std::string Missing = Elsewhere / "missing";
  TDataDirectory Database(Session.get(), "", Missing + "/");
  EXPECT_TRUE(Database.ReadOnly);
  const auto [Code, Message] = RaisedBy([&] { CreateTestTable(Database, "t"); });
  EXPECT_EQ(Code, VORLEX_OSENOENT);
  EXPECT_TRUE(Contains(Message, "'" + Missing + "'")) << Message;
  {
    auto Source = OpenDatabase();
    MakeBackupTable(*Source, "t", {.Records = 1});
    ASSERT_TRUE(Source->Backup(Elsewhere / "b.vbk", "", 6, {"t"}, false, false));
  }
  TBackupRecorder Recorder;
  Recorder.Attach(Database);
  EXPECT_FALSE(Database.Restore(Elsewhere / "b.vbk", {"t"}, false, false));
  EXPECT_EQ(Recorder.Lines,
            std::vector<std::string>{ErrorLine("restore", Missing, VORLEX_OSENOENT) +
                                     " Table or backup file '" + Missing + "' does not exist"});
  EXPECT_FALSE(fs::exists(Missing));
}

}  // namespace
}  // namespace vorlex::testing
