// libFuzzer's start: the run is confined to its scratch directory before
// the first input. With VORLEX_FUZZ_WRITE_SEEDS naming a directory (by its
// full path) the target then writes its seeds there as files and stops (how
// the seed corpus is made): seeds that are made of tables are made in the
// scratch directory, as the replay driver makes them.
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/support/fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorlex::fuzz::PrepareScratch();
  if (const char* Directory = std::getenv("VORLEX_FUZZ_WRITE_SEEDS")) {
    int Number = 0;
    for (const std::string& Seed : vorlex::fuzz::Seeds()) {
      std::ofstream File(std::string(Directory) + "/seed-" + std::to_string(++Number),
                         std::ios::binary);
      // A seed directory outside the places the run may write (the one it
      // started in) would leave the corpus empty without a word.
      if (!(File << Seed)) vorlex::fuzz::Fault("a seed could not be written");
    }
    std::exit(0);
  }
  return 0;
}
