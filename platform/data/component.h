// TComponent: an object that may own others and be named among its owner's
// components. Owned components are freed with their owner; each component
// tells its owner's components when a component is inserted or removed
// (Notification), and a component asked for free notification hears of the
// other's destruction. Components are built in code: a TLoadingScope marks the
// components made inside it as loading and calls Loaded on each, in creation
// order, when it ends, so properties set in the scope are applied together.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/object.h"
#include "platform/data/set.h"

namespace vorlex {

enum class TOperation { opInsert, opRemove };

enum class TComponentStateFlag { csLoading, csReading, csDesigning, csDestroying };
using TComponentState = TSet<TComponentStateFlag>;

class TComponent : public TPersistent {
 public:
  // Joins Owner's components (when given) and, inside a loading scope, is
  // marked loading. Owner's components are told of the insertion while only
  // this base part is built: they may keep the pointer but not downcast it.
  explicit TComponent(TComponent* Owner);
  // Marks itself destroying, tells the components that asked for free
  // notification, frees its owned components (last first) and leaves its
  // owner. A derived class whose owned components reach back into it while
  // they are freed calls DestroyComponents() in its own destructor first.
  ~TComponent() override;

  const std::string& Name() const { return FName; }
  // Validates and stores the name: a name must be empty or an identifier
  // ("'%s' is not a valid component name") and unique among the owner's
  // components ignoring case ("A component named %s already exists").
  virtual void SetName(const std::string& NewName);

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents.at(Index); }
  int ComponentIndex() const;
  // The owned component of that name (ignoring case), or none.
  TComponent* FindComponent(std::string_view ComponentName) const;
  // Adopts a component (leaving its previous owner) / lets it go.
  void InsertComponent(TComponent* Component);
  void RemoveComponent(TComponent* Component);
  // Frees every owned component, last first.
  void DestroyComponents();

  TComponentState ComponentState() const { return FState; }
  bool IsLoading() const { return FState.Contains(TComponentStateFlag::csLoading); }
  bool IsDesigning() const { return FState.Contains(TComponentStateFlag::csDesigning); }
  bool IsDestroying() const { return FState.Contains(TComponentStateFlag::csDestroying); }
  // Design mode is a plain flag; it is passed on to the owned components.
  void SetDesigning(bool Value, bool SetChildren = true);
  // Marks this component and its owned components destroying.
  void Destroying();

  // Asks to be told (Notification with opRemove) when Component is destroyed;
  // the request is mutual. RemoveFreeNotification withdraws it.
  void FreeNotification(TComponent* Component);
  void RemoveFreeNotification(TComponent* Component);

  std::intptr_t Tag = 0;

 protected:
  // Component was inserted into or is being removed from the owner's
  // components, or (opRemove) is being destroyed after asking for free
  // notification. The base forwards to every owned component.
  virtual void Notification(TComponent* Component, TOperation Operation);
  // All properties set while loading are in place: the base clears the
  // loading flags. Overrides call the base first.
  virtual void Loaded();

  void SetLoadingState(bool Loading);

 private:
  friend class TLoadingScope;
  void Insert(TComponent* Component);
  void Remove(TComponent* Component);
  void NotifyAll(TComponent* Component, TOperation Operation);

  std::string FName;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FState;
};

// The loading scope: every component constructed on this thread while the
// scope is the innermost one is marked loading (csLoading, csReading). Finish
// (or the destructor, unless an exception is unwinding) calls Loaded on each
// component still alive, in creation order; every one of them is called even
// when an earlier one fails, and the first failure is raised afterwards.
// Unwinding through the scope only clears the loading flags.
class TLoadingScope {
 public:
  TLoadingScope();
  ~TLoadingScope() noexcept(false);
  TLoadingScope(const TLoadingScope&) = delete;
  TLoadingScope& operator=(const TLoadingScope&) = delete;

  void Finish();

 private:
  friend class TComponent;
  static TLoadingScope* Current();
  void Forget(TComponent* Component);

  TLoadingScope* FOuter = nullptr;
  std::vector<TComponent*> FComponents;
  int FUncaught = 0;
  bool FFinished = false;
};

}  // namespace vorlex
