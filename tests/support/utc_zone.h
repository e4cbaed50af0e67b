// Local time set to UTC for as long as the object lives (the TZ variable,
// put back afterwards), so that fixed instants and local date-times agree.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace vorlex::testing {

class TUtcZone {
 public:
  TUtcZone() {
    if (const char* Old = std::getenv("TZ")) {
      FOld = Old;
      FHadOld = true;
    }
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  ~TUtcZone() {
    if (FHadOld) {
      ::setenv("TZ", FOld.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  TUtcZone(const TUtcZone&) = delete;
  TUtcZone& operator=(const TUtcZone&) = delete;

 private:
  std::string FOld;
  bool FHadOld = false;
};

}  // namespace vorlex::testing
