// The table that loads go into for the import and stream targets: "Target",
// with the fields of the hostile-input suite's table and no index beyond
// the automatic one, so that the same values may arrive twice; beside it
// that suite's table with a few records, the source of valid streams. Both
// live in the scratch directory's "i"; Empty puts Target back as made. The
// engine and its session are made once: an input changes only the files,
// so only the database over them is opened again.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/support/fuzz_harness.h"
#include "tests/engine/faults/hostile/hostile_table.h"

namespace vorlex::fuzz {

inline constexpr const char* LoadTargetName = "Target";

class TLoadTarget {
 public:
  TLoadTarget() {
    std::filesystem::create_directories(Directory());
    {
      hostile::THostileWorld Maker(Directory());
      hostile::MakeHostileTable(Maker.Database(), 12);
      faults::MakeTable(Maker.Database(), LoadTargetName,
                        {testing::MakeColumn("Code", VORLEX_TYPE_INT32),
                         testing::MakeColumn("Name", VORLEX_TYPE_ZSTRING, 16),
                         testing::MakeColumn("Hash", VORLEX_TYPE_INT32),
                         testing::MakeColumn("Notes", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO),
                         testing::MakeColumn("Price", VORLEX_TYPE_FLOAT),
                         testing::MakeColumn("Day", VORLEX_TYPE_DATE),
                         testing::MakeColumn("Stamp", VORLEX_TYPE_INT64)},
                        {}, false);
    }
    FMade = SaveFiles(Directory(), "vorlex.lck");
    FEngine.Engine().Initialize("vorlex.lck");
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    Open();
  }
  ~TLoadTarget() {
    FDatabase.reset();
    FSession.reset();
  }
  TLoadTarget(const TLoadTarget&) = delete;
  TLoadTarget& operator=(const TLoadTarget&) = delete;

  static std::string Directory() { return Scratch() + "i/"; }
  TDataDirectory& Database() { return *FDatabase; }
  void Empty() {
    FDatabase.reset();
    PutFilesBack(Directory(), FMade);
    Open();
  }

 private:
  void Open() {
    FDatabase = std::make_unique<TDataDirectory>(FSession.get(), "Hostile", Directory());
  }

  TSavedFiles FMade;
  TScopedDataEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataDirectory> FDatabase;
};

}  // namespace vorlex::fuzz
