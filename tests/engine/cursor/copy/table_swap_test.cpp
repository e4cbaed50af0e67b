// The swap of a rebuilt, copied or restored table's files in the place of a
// table's: whichever create, rename or delete fails, or look at whether the
// folder takes entries refuses, that one alone or every one from it on (as
// in a folder that turns read-only on the way), the table
// afterwards opens with every record of the old table (when the operation
// reported its failure) or of the new one, and verifies; no file of the
// operation is left over once the table is used again; and an error names
// the table or a file of it, never a temporary name.
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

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
            {.Operation = Failing, .FromThenOn = FromThenOn},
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

}  // namespace
}  // namespace vorlex::testing
