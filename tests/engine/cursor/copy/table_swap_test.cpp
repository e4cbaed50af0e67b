// The swap of a rebuilt, copied or restored table's files in the place of a
// table's: whichever create, rename or delete fails, or look at whether the
// folder takes entries refuses, that one alone or every one from it on (as
// in a folder that turns read-only on the way), the table
// afterwards opens with every record of the old table (when the operation
// reported its failure) or of the new one, and verifies; no file of the
// operation is left over once the table is used again; and an error names
// the table (or its folder), never one of its files or a temporary name.
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "engine/cursor/alter/alter_request.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/cursor/copy/copy_fixture.h"
#include "tests/support/failure_sweep.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

class TableSwapTest : public CopyTest {
 protected:
  // A run of the operation on the table Name: true when it reported a
  // failure. Raised errors are checked to name no temporary file.
  using TRun = std::function<bool(const std::string& Name)>;

  struct TOperation {
    const char* Label = "";
    TRun Run{};
    // The files besides the table's own that the operation leaves when it
    // succeeds (kept backups).
    std::vector<std::string> Kept{};
    // Whether a success leaves the other rows (the source's, the backup's)
    // rather than the table's own.
    bool Replaces = false;
  };

  static bool Reports(const std::function<void()>& Body) {
    try {
      Body();
    } catch (const EVORLEXEngineError& Failure) {
      const std::string Named = fs::path(Failure.ErrorTableName).filename().string();
      EXPECT_FALSE(Named.empty() || std::isdigit(static_cast<unsigned char>(Named[0])))
          << Failure.what();
      // Nor a file that is the engine's own business; and a refusal (a
      // folder turned read-only) names the table or its folder, not one of
      // the table's files, as a refusal before the operation does.
      const std::string Extension = fs::path(Named).extension().string();
      EXPECT_TRUE(Extension != ".vjn" && Extension != ".vsw") << Failure.what();
      if (Failure.ErrorCode == VORLEX_OSEACCES) {
        for (const char* File : {".dat", ".idx", ".blb", ".dbk", ".ibk", ".bbk"})
          EXPECT_NE(Extension, File) << Failure.what();
      }
      return true;
    }
    return false;
  }

  // Names in the test directory that are neither a table's file, a kept
  // backup, the lock file, nor the backup a restore reads.
  std::vector<std::string> LeftOver(const std::set<std::string>& Allowed) const {
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Path())) {
      const std::string Name = Entry.path().filename().string();
      if (Allowed.count(Name) == 0 && Name != "vorlex.lck") Names.push_back(Name);
    }
    return Names;
  }

  static std::set<std::string> FilesOf(const std::string& Name,
                                       const std::vector<std::string>& Extensions) {
    std::set<std::string> Names;
    for (const std::string& Extension : Extensions) Names.insert(Name + Extension);
    return Names;
  }

  // Items with one more field: a rebuild.
  bool AlterAddingAField(const std::string& Name) {
    TItemsStructure Structure;
    TFieldDefinition Extra;
    Extra.FieldNo = 200;
    Extra.Name = "Extra";
    Extra.DataType = VORLEX_TYPE_INT32;
    Structure.Fields.push_back(Extra);
    auto Fields = Structure.FieldPointers();
    TAlterTableRequest Request;
    Request.Table.IndexPageSize = 1024;
    Request.Table.LastAutoIncID = KeepLastAutoIncID;
    Request.OldFiles = TReplacedFiles::Delete;
    return Reports([&] {
      TTableAlter(Closed(Name))
          .AlterTable(Request, static_cast<std::uint16_t>(Fields.size()), Fields.data(),
                      Structure.IndexCount, Structure.Slots());
    });
  }

  void Sweep(const TOperation& Operation) {
    const std::vector<TItem> Items = SampleItems(12, 700);
    const std::vector<TItem> Others = SampleItems(5, 300);
    Fill(Others, "Source");
    Fill(Items, "Before");
    const std::vector<TItemRow> Old = WithoutHashes(Rows("Before"));
    const std::vector<TItemRow> Other = WithoutHashes(Rows("Source"));
    int Run = 0;
    std::string Name;
    for (const char* Failing :
         {"OSFileCreate", "OSFileRename", "OSFileDelete", "OSFolderTakesEntries"}) {
      for (const bool FromThenOn : {false, true}) {
        SweepFailures(
            {.Operation = Failing, .Error = FromThenOn ? EACCES : EIO, .FromThenOn = FromThenOn},
            [&] {
              Name = "T" + std::to_string(++Run);
              // A backup of the table holding the other rows, for a restore
              // to put back.
              Fill(Others, Name);
              ASSERT_TRUE(Database->Backup(Path() + Name + ".bkp", "", 0, {Name}, false, false));
              Database->DeleteDataTable(Name);
              Fill(Items, Name);
            },
            [&] { return Operation.Run(Name); },
            [&](bool Failed) {
              const std::vector<TItemRow> Expected = Failed || !Operation.Replaces ? Old : Other;
              EXPECT_EQ(WithoutHashes(Rows(Name)), Expected);
              EXPECT_TRUE(Sound(Name));
              std::set<std::string> Allowed = FilesOf(Name, {".dat", ".idx", ".blb", ".bkp"});
              for (const char* Table : {"Source", "Before"})
                for (const std::string& File : FilesOf(Table, {".dat", ".idx", ".blb"}))
                  Allowed.insert(File);
              for (const std::string& Kept : Operation.Kept) Allowed.insert(Name + Kept);
              EXPECT_EQ(LeftOver(Allowed), std::vector<std::string>{});
              Database->DeleteDataTable(Name);
              for (const std::string& File : Allowed)
                if (File.rfind(Name + ".", 0) == 0) fs::remove(Path() + File);
            });
      }
    }
  }

  // A sweep of a rename of a table holding Items to a new name, or
  // (Over) to the name of a table holding other rows, through Rename. The
  // next user afterwards finds the table whole with every row under one
  // name (its old one after a reported failure), a replaced table whole
  // unless the rename succeeded, and no file the rename made; in odd runs
  // the new name is used first, in even ones the old.
  void SweepRename(
      bool Over,
      const std::function<bool(const std::string& From, const std::string& To)>& Rename) {
    Fill(SampleItems(12, 700), "Before");
    Fill(SampleItems(5, 300), "Source");
    const std::vector<TItemRow> Old = Rows("Before");
    const std::vector<TItemRow> Other = Rows("Source");
    int Run = 0;
    std::string From, To;
    for (const char* Failing :
         {"OSFileCreate", "OSFileRename", "OSFileDelete", "OSFolderTakesEntries", "OSFileWrite"}) {
      for (const bool FromThenOn : {false, true}) {
        SweepFailures(
            {.Operation = Failing, .Error = FromThenOn ? EACCES : EIO, .FromThenOn = FromThenOn},
            [&] {
              ++Run;
              From = "R" + std::to_string(Run);
              To = "N" + std::to_string(Run);
              Fill(SampleItems(12, 700), From);
              if (Over) Fill(SampleItems(5, 300), To);
            },
            [&] { return Rename(From, To); },
            [&](bool Failed) {
              const std::string& Holder = Failed ? From : To;
              const std::string& Gone = Failed ? To : From;
              const auto CheckHolder = [&] {
                EXPECT_EQ(Rows(Holder), Old);
                EXPECT_TRUE(Sound(Holder));
              };
              const auto CheckOther = [&] {
                if (Failed && Over) {
                  EXPECT_EQ(Rows(Gone), Other);
                  EXPECT_TRUE(Sound(Gone));
                } else {
                  EXPECT_FALSE(Database->DataTableExists(Gone, false, false));
                }
              };
              // The name used first: the new one in odd runs.
              const bool NewNameFirst = Run % 2 == 1;
              if ((Holder == To) == NewNameFirst) {
                CheckHolder();
                CheckOther();
              } else {
                CheckOther();
                CheckHolder();
              }
              std::set<std::string> Allowed;
              for (const std::string& Table :
                   {From, To, std::string("Before"), std::string("Source")})
                for (const std::string& File : FilesOf(Table, {".dat", ".idx", ".blb"}))
                  Allowed.insert(File);
              EXPECT_EQ(LeftOver(Allowed), std::vector<std::string>{});
              for (const std::string& Table : {From, To})
                if (Database->DataTableExists(Table, false, false))
                  Database->DeleteDataTable(Table);
            });
      }
    }
  }

  bool RenameThroughACursor(const std::string& From, const std::string& To) {
    return Reports([&] { TTableMaintenance(NewCursor(From)).RenameTable(To); });
  }

  static std::vector<TItemRow> WithoutHashes(std::vector<TItemRow> Rows) {
    for (TItemRow& Row : Rows) Row.Hash.clear();
    return Rows;
  }
};

TEST_F(TableSwapTest, OptimiseLeavesTheOldOrTheNewTableWholeWhateverFails) {
  Sweep({.Label = "optimise", .Run = [this](const std::string& Name) {
           return Reports([&] {
             TTableCopy(Closed(Name)).OptimizeTable({.OldFiles = TReplacedFiles::Delete});
           });
         }});
}

TEST_F(TableSwapTest, OptimiseKeepingABackupLeavesTheOldOrTheNewTableWholeWhateverFails) {
  Sweep({.Label = "optimise keeping a backup",
         .Run =
             [this](const std::string& Name) {
               return Reports([&] {
                 TTableCopy(Closed(Name)).OptimizeTable({.OldFiles = TReplacedFiles::KeepAsBackup});
               });
             },
         .Kept = {".dbk", ".ibk", ".bbk"}});
}

TEST_F(TableSwapTest, AlterLeavesTheOldOrTheNewTableWholeWhateverFails) {
  Sweep({.Label = "alter",
         .Run = [this](const std::string& Name) { return AlterAddingAField(Name); }});
}

TEST_F(TableSwapTest, RepairLeavesTheTableWholeWhateverFails) {
  Sweep({.Label = "repair", .Run = [this](const std::string& Name) {
           return Reports([&] {
             TTableRepair(Closed(Name))
                 .RepairTable({.Mode = TRepairMode::Repair, .ForceIndexRebuild = true});
           });
         }});
}

TEST_F(TableSwapTest, ACopyOverATableLeavesTheOldOrTheNewTableWholeWhateverFails) {
  Sweep({.Label = "copy over",
         .Run =
             [this](const std::string& Name) {
               return Reports([&] {
                 TDataCursor& Source = NewCursor("Source");
                 TTableCopy(Source).CopyTable({.DestTableName = Name});
                 Source.CloseCursor(false);
               });
             },
         .Replaces = true});
}

TEST_F(TableSwapTest, ARestoreLeavesTheOldOrTheNewTableWholeWhateverFails) {
  Sweep({.Label = "restore",
         .Run =
             [this](const std::string& Name) {
               return !Database->Restore(Path() + Name + ".bkp", {Name}, false, false);
             },
         .Replaces = true});
}

// A rename moves each of a table's files on its own: whichever move,
// record or look at the folder fails (that one or every one from it on, as
// in a folder turned read-only on the way), the table stands whole under
// its old name or its new one, and a table the rename replaces stays whole
// until it succeeds.
TEST_F(TableSwapTest, ARenameLeavesTheTableWholeUnderOneNameWhateverFails) {
  SweepRename(false, [this](const std::string& From, const std::string& To) {
    return RenameThroughACursor(From, To);
  });
}

TEST_F(TableSwapTest, ARenameOverATableLeavesBothWholeWhateverFails) {
  SweepRename(true, [this](const std::string& From, const std::string& To) {
    return RenameThroughACursor(From, To);
  });
}

// Keeping a table's files as its backup files moves them one by one too:
// after a failure the table stands whole, after a success its backup files
// do.
TEST_F(TableSwapTest, KeepingATablesFilesAsBackupFilesLeavesThemWholeWhateverFails) {
  const std::vector<TItemRow> Old = [&] {
    Fill(SampleItems(12, 700), "Before");
    return Rows("Before");
  }();
  int Run = 0;
  std::string Name;
  for (const char* Failing : {"OSFileCreate", "OSFileRename", "OSFileDelete", "OSFileWrite"}) {
    for (const bool FromThenOn : {false, true}) {
      SweepFailures(
          {.Operation = Failing, .Error = FromThenOn ? EACCES : EIO, .FromThenOn = FromThenOn},
          [&] {
            Name = "K" + std::to_string(++Run);
            Fill(SampleItems(12, 700), Name);
          },
          [&] {
            return Reports([&] { TTableMaintenance(NewCursor(Name)).InternalBackupTable(); });
          },
          [&](bool Failed) {
            if (!Failed) {
              EXPECT_FALSE(Database->DataTableExists(Name, false, false));
              // The backup files are the table's files: back under its
              // name, they make the table again.
              for (const auto& [Kept, Extension] :
                   {std::pair{".dbk", ".dat"}, std::pair{".ibk", ".idx"},
                    std::pair{".bbk", ".blb"}})
                fs::rename(Path() + Name + Kept, Path() + Name + Extension);
            }
            EXPECT_EQ(Rows(Name), Old);
            EXPECT_TRUE(Sound(Name));
            std::set<std::string> Allowed = FilesOf(Name, {".dat", ".idx", ".blb"});
            for (const std::string& File : FilesOf("Before", {".dat", ".idx", ".blb"}))
              Allowed.insert(File);
            EXPECT_EQ(LeftOver(Allowed), std::vector<std::string>{});
            Database->DeleteDataTable(Name);
          });
    }
  }
}

}  // namespace
}  // namespace vorlex::testing
