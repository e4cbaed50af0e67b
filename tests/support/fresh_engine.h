// A fresh engine for one test or benchmark run: installed in place of the
// process's engine for as long as it lives, initialised with the test lock
// file name, with a private directory of its own. The same preparation serves
// an engine a test makes in a second process.
#pragma once

#include <string>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

inline constexpr const char* TestLockFileName = "vorlex.lck";

enum class TFileSizeMode { Standard, Large };

// Initialises Engine with the test lock file name in that file-size mode
// (which moves the lock regions).
inline void PrepareTestEngine(TDataEngine& Engine,
                              TFileSizeMode FileSizes = TFileSizeMode::Standard) {
  Engine.MutableFileSettings().LargeFileSupport = FileSizes == TFileSizeMode::Large;
  Engine.Initialize(TestLockFileName);
}

// Few table lock retries, so that a refused lock is reported at once.
inline void UseQuickRetries(TDataEngine& Engine) {
  Engine.MutableTableSettings().TableReadLockRetryCount = 2;
  Engine.MutableTableSettings().TableWriteLockRetryCount = 2;
  Engine.MutableTableSettings().TableTransLockRetryCount = 2;
}

class TFreshEngine {
 public:
  explicit TFreshEngine(TFileSizeMode FileSizes = TFileSizeMode::Standard) {
    PrepareTestEngine(FScope.Engine(), FileSizes);
  }

  TDataEngine& Engine() { return FScope.Engine(); }
  const TempDir& Directory() const { return FDirectory; }
  // The directory with its trailing separator, as databases hold a path.
  std::string Path() const { return FDirectory.Path() + "/"; }

 private:
  TScopedDataEngine FScope;
  TempDir FDirectory;
};

}  // namespace vorlex::testing
