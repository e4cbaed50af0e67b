// What the engine component's registry needs of a session component: its
// activation and its name. The session component implements it; the
// registry frees a session through the component's virtual destructor.
#pragma once

#include <string>

#include "platform/data/component.h"

namespace vorlex {

class TRegisteredSession : public TComponent {
 public:
  using TComponent::TComponent;

  virtual bool GetActive() const = 0;
  virtual void SetActive(bool Value) = 0;
  virtual const std::string& GetSessionName() const = 0;
  virtual void SetSessionName(const std::string& Value) = 0;
};

}  // namespace vorlex
