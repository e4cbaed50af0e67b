// The table that loads go into for the import and stream targets: "Target",
// with the fields of the hostile-input suite's table and no index beyond
// the automatic one, so that the same values may arrive twice; beside it
// that suite's table with a few records, the source of valid streams. Both
// live in the scratch directory's "i"; Empty puts Target back as made.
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
    FWorld = std::make_unique<hostile::THostileWorld>(Directory());
  }
  ~TLoadTarget() { FWorld.reset(); }
  TLoadTarget(const TLoadTarget&) = delete;
  TLoadTarget& operator=(const TLoadTarget&) = delete;

  static std::string Directory() { return Scratch() + "i/"; }
  TDataDirectory& Database() { return FWorld->Database(); }
  void Empty() {
    FWorld.reset();
    PutFilesBack(Directory(), FMade);
    FWorld = std::make_unique<hostile::THostileWorld>(Directory());
  }

 private:
  TSavedFiles FMade;
  std::unique_ptr<hostile::THostileWorld> FWorld;
};

}  // namespace vorlex::fuzz
