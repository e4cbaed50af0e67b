/*
 * Maintains three kinds of links between components: the ownership tree, mutual free
 * notifications, and the per-thread chain of loading scopes. A new component enters the innermost
 * scope, then its owner's list; destruction undoes the links in a fixed order, so that others are
 * told while the pointer still identifies the component. Notifications start at an owner and run
 * down through its components. Ending a scope first closes it to new components and then runs
 * Loaded on those it collected.
 */
#include "platform/data/component.h"

#include <algorithm>
#include <exception>

#include "platform/data/data_errors.h"
#include "platform/data/strings.h"

namespace vorlex {

namespace {

thread_local TLoadingScope* CurrentScope = nullptr;

bool IsIdentifier(std::string_view Text) {
  if (Text.empty()) return false;
  auto Letter = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; };
  if (!Letter(Text[0])) return false;
  return std::all_of(Text.begin(), Text.end(),
                     [&](char C) { return Letter(C) || (C >= '0' && C <= '9'); });
}

}  // namespace

TComponent::TComponent(TComponent* Owner) {
  // The flags are set before the owner is told, so its components already see the newcomer as
  // loading.
  if (TLoadingScope* Scope = TLoadingScope::Current()) {
    FState.Include(TComponentStateFlag::csLoading);
    FState.Include(TComponentStateFlag::csReading);
    Scope->FComponents.push_back(this);
  }
  if (Owner != nullptr) {
    if (Owner->IsDesigning()) FState.Include(TComponentStateFlag::csDesigning);
    Owner->InsertComponent(this);
  }
}

TComponent::~TComponent() {
  Destroying();
  // Searches the outer scopes too, as the component may have been made before an inner scope was
  // opened.
  for (TLoadingScope* Scope = TLoadingScope::Current(); Scope; Scope = Scope->FOuter)
    Scope->Forget(this);
  // Tell everyone who asked; each removes its own link back to us.
  while (!FFreeNotifies.empty()) {
    TComponent* Other = FFreeNotifies.back();
    // Both halves of the link go before the call, so the handler cannot meet it again. The list is
    // read afresh each round because a handler may change it. Derived destructors have already
    // run, so the handler may compare the pointer but not use derived members.
    FFreeNotifies.pop_back();
    auto& Back = Other->FFreeNotifies;
    Back.erase(std::remove(Back.begin(), Back.end(), this), Back.end());
    Other->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& NewName) {
  if (NewName == FName) return;
  if (!NewName.empty() && !IsIdentifier(NewName))
    throw EComponentError(FormatText("'%s' is not a valid component name", {NewName}));
  if (FOwner != nullptr && !NewName.empty()) {
    // The search ignores case and can find this component itself, which is allowed: "Grid" may be
    // renamed to "grid".
    TComponent* Other = FOwner->FindComponent(NewName);
    if (Other != nullptr && Other != this)
      throw EComponentError(FormatText("A component named %s already exists", {NewName}));
  }
  FName = NewName;
}

int TComponent::ComponentIndex() const {
  if (FOwner == nullptr) return -1;
  auto& List = FOwner->FComponents;
  auto It = std::find(List.begin(), List.end(), this);
  return It == List.end() ? -1 : static_cast<int>(It - List.begin());
}

TComponent* TComponent::FindComponent(std::string_view ComponentName) const {
  // Unnamed components store an empty name, so an empty search would otherwise return the first of
  // them.
  if (ComponentName.empty()) return nullptr;
  for (TComponent* C : FComponents)
    if (SameTextAscii(C->FName, ComponentName)) return C;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* Component) {
  if (Component->FOwner != nullptr) Component->FOwner->RemoveComponent(Component);
  Insert(Component);
  Notification(Component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* Component) {
  // Sent while the component is still in the list and still has its owner.
  Notification(Component, TOperation::opRemove);
  Remove(Component);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* Last = FComponents.back();
    // Detached first, so the child's destructor finds no owner and does not call RemoveComponent;
    // no opRemove goes through this owner for it.
    Remove(Last);
    delete Last;
  }
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value)
    FState.Include(TComponentStateFlag::csDesigning);
  else
    FState.Exclude(TComponentStateFlag::csDesigning);
  if (SetChildren)
    for (TComponent* C : FComponents) C->SetDesigning(Value, true);
}

void TComponent::Destroying() {
  if (IsDestroying()) return;
  FState.Include(TComponentStateFlag::csDestroying);
  for (TComponent* C : FComponents) C->Destroying();
}

void TComponent::FreeNotification(TComponent* Component) {
  // A link to itself would make a component notify itself while being destroyed.
  if (Component == nullptr || Component == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), Component) == FFreeNotifies.end())
    FFreeNotifies.push_back(Component);
  auto& Back = Component->FFreeNotifies;
  if (std::find(Back.begin(), Back.end(), this) == Back.end()) Back.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* Component) {
  if (Component == nullptr) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), Component),
                      FFreeNotifies.end());
  auto& Back = Component->FFreeNotifies;
  Back.erase(std::remove(Back.begin(), Back.end(), this), Back.end());
}

// RemoveComponent sends opRemove as well, so a component that merely leaves its owner also loses
// its free notification links with the components told.
void TComponent::Notification(TComponent* Component, TOperation Operation) {
  if (Operation == TOperation::opRemove && Component != nullptr) {
    // A component going away no longer needs our notice, nor we its.
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), Component),
                        FFreeNotifies.end());
    auto& Back = Component->FFreeNotifies;
    Back.erase(std::remove(Back.begin(), Back.end(), this), Back.end());
  }
  // Last first; a component may remove others while it is told.
  for (std::size_t I = FComponents.size(); I > 0;) {
    // The index is checked again after each call. With five components, if the call on 4 removes
    // three, 3 is past the new size of 2, so the walk resumes at 1.
    --I;
    if (I >= FComponents.size()) {
      I = FComponents.size();
      continue;
    }
    FComponents[I]->Notification(Component, Operation);
  }
}

void TComponent::Loaded() {
  SetLoadingState(false);
}

void TComponent::SetLoadingState(bool Loading) {
  if (Loading) {
    FState.Include(TComponentStateFlag::csLoading);
    FState.Include(TComponentStateFlag::csReading);
  } else {
    FState.Exclude(TComponentStateFlag::csLoading);
    FState.Exclude(TComponentStateFlag::csReading);
  }
}

void TComponent::Insert(TComponent* Component) {
  FComponents.push_back(Component);
  Component->FOwner = this;
}

void TComponent::Remove(TComponent* Component) {
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), Component),
                    FComponents.end());
  Component->FOwner = nullptr;
}

TLoadingScope::TLoadingScope() : FOuter(CurrentScope), FUncaught(std::uncaught_exceptions()) {
  CurrentScope = this;
}

TLoadingScope::~TLoadingScope() noexcept(false) {
  if (FFinished) return;
  // Compared with the count at construction, not with zero: a scope opened in cleanup code during
  // unwinding starts at 1, ends at 1 and still finishes normally.
  if (std::uncaught_exceptions() > FUncaught) {
    if (CurrentScope == this) CurrentScope = FOuter;
    for (TComponent* C : FComponents)
      if (C) C->SetLoadingState(false);
    return;
  }
  Finish();
}

void TLoadingScope::Finish() {
  if (FFinished) return;
  FFinished = true;
  // Closed before any Loaded runs, so components created by a Loaded join the outer scope, or
  // none, and not the list being walked.
  if (CurrentScope == this) CurrentScope = FOuter;
  // Reading ends for all before any Loaded runs, as after a whole stream.
  for (TComponent* C : FComponents)
    if (C) C->FState.Exclude(TComponentStateFlag::csReading);
  std::exception_ptr First;
  for (std::size_t I = 0; I < FComponents.size(); ++I) {
    TComponent* C = FComponents[I];
    if (C == nullptr) continue;
    try {
      C->Loaded();
    } catch (...) {
      if (!First) First = std::current_exception();
    }
    // Clears the flags even when Loaded threw or an override did not call the base.
    if (FComponents[I] != nullptr) FComponents[I]->SetLoadingState(false);
  }
  FComponents.clear();
  if (First) std::rethrow_exception(First);
}

TLoadingScope* TLoadingScope::Current() {
  return CurrentScope;
}

void TLoadingScope::Forget(TComponent* Component) {
  // The slot is emptied, not erased, which keeps the others in creation order; both loops over the
  // list skip empty slots.
  std::replace(FComponents.begin(), FComponents.end(), Component,
               static_cast<TComponent*>(nullptr));
}

}  // namespace vorlex
