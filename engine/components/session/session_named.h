// What a session component hands its name to besides its databases: a
// component that finds its session by name (the database-bound datasets,
// which are built on the session and cannot be named by it). An automatic
// session gives its name to every such component of its owner.
#pragma once

#include <string>

namespace vorlex {

class TSessionNamed {
 public:
  virtual const std::string& SessionName() const = 0;
  // The checked change: refused while the component is active.
  virtual void SetSessionName(const std::string& Value) = 0;
  // The automatic session's name for a component that has just joined its
  // owner, stored without the setter's checks.
  virtual void TakeSessionName(const std::string& Value) = 0;

 protected:
  ~TSessionNamed() = default;
};

}  // namespace vorlex
