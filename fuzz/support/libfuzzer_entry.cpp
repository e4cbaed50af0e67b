// libFuzzer's start: with VORLEX_FUZZ_WRITE_SEEDS naming a directory, the
// target writes its seeds there as files and stops (how the seed corpus is
// made); otherwise the run is confined to its scratch directory before the
// first input.
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/support/fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* Directory = std::getenv("VORLEX_FUZZ_WRITE_SEEDS")) {
    int Number = 0;
    for (const std::string& Seed : vorlex::fuzz::Seeds())
      std::ofstream(std::string(Directory) + "/seed-" + std::to_string(++Number), std::ios::binary)
          << Seed;
    std::exit(0);
  }
  vorlex::fuzz::PrepareScratch();
  return 0;
}
