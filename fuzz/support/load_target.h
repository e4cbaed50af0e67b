// The table that loads go into for the import and stream targets: "Target",
// with the fields of the hostile-input suite's table and no index beyond
// the automatic one, so that the same values may arrive twice; beside it
// that suite's table with a few records, the source of valid streams. Both
// live in the scratch directory's "i"; Empty puts Target back as made. The
// engine and its session are made once: an input changes only the files,
// so only the database over them is opened again.
#pragma once

#include <filesystem>
#include <string>

#include "fuzz/support/fuzz_harness.h"
#include "tests/engine/faults/hostile/hostile_table.h"

namespace vorlex::fuzz {

inline constexpr const char* LoadTargetName = "Target";

class TLoadTarget {
 public:
  TLoadTarget() : FWorld(MakeDirectory()) {
    hostile::MakeHostileTable(FWorld.Database(), 12);
    faults::MakeTable(FWorld.Database(), LoadTargetName, hostile::HostileColumns(), {}, false);
    FWorld.Reopen([this] { FMade = SaveFiles(Directory(), "vorlex.lck"); });
  }
  TLoadTarget(const TLoadTarget&) = delete;
  TLoadTarget& operator=(const TLoadTarget&) = delete;

  static std::string Directory() { return Scratch() + "i/"; }
  TDataDirectory& Database() { return FWorld.Database(); }
  void Empty() {
    FWorld.Reopen([this] { PutFilesBack(Directory(), FMade); });
  }

 private:
  static std::string MakeDirectory() {
    std::filesystem::create_directories(Directory());
    return Directory();
  }

  hostile::THostileWorld FWorld;
  TSavedFiles FMade;
};

}  // namespace vorlex::fuzz
