// The update check: fetches a small version file (its first line a version
// such as "2.1.0") and compares it with the running version. Nothing is
// downloaded beyond that file and nothing is run. The file is fetched only
// over HTTPS, or plain HTTP to this machine (loopback), without following
// redirects, and at most a few hundred bytes of it are read.
#pragma once

#include <string>

namespace vorlex {

enum class TUpdateState {
  usNewer,   // the file names a later version
  usSame,    // the running version is the latest (or later)
  usFailed,  // no answer, an error status, or a file that names no version
};

struct TUpdateResult {
  TUpdateState State = TUpdateState::usFailed;
  // The version the file names (usNewer, usSame).
  std::string Latest;
  // What went wrong (usFailed).
  std::string Error;
};

struct TUpdateCheckOptions {
  std::string Url;
  std::string CurrentVersion;
  int TimeoutMs = 15000;
};

// Fetches and compares, waiting for the answer (events keep running).
TUpdateResult CheckForUpdate(const TUpdateCheckOptions& Options);

// Whether a version text is one: one to four dot-separated numbers.
bool IsVersionText(const std::string& Text);
// <0, 0, >0 as A is earlier than, equal to or later than B (missing parts
// count as 0: "2.1" equals "2.1.0").
int CompareVersions(const std::string& A, const std::string& B);

}  // namespace vorlex
