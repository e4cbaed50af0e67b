// TCollection: an ordered, owned list of items of one kind, each knowing its
// index and a stable ID. Changes are reported through Update (item or whole
// collection), held back between BeginUpdate and EndUpdate; the definition
// collections of datasets build on it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/object.h"

namespace vorlex {

class TCollection;

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
 public:
  // Joins Collection (when given) at its end.
  explicit TCollectionItem(TCollection* Collection);
  // Leaves its collection.
  ~TCollectionItem() override;

  TCollection* Collection() const { return FCollection; }
  // Moves the item to another collection (or none).
  void SetCollection(TCollection* Value);
  int Index() const;
  // Moves the item to that position of its collection.
  void SetIndex(int Value);
  int ID() const { return FID; }
  // The name shown for the item; the class name when it has none.
  virtual std::string DisplayName() const;

 protected:
  // Reports a change of this item (or, with AllItems, of the collection).
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

class TCollection : public TPersistent {
 public:
  using TItemFactory = std::function<TCollectionItem*(TCollection*)>;

  // Factory makes a new item joined to the collection (for Add and Insert);
  // without one plain TCollectionItems are made.
  explicit TCollection(TItemFactory Factory = nullptr);
  ~TCollection() override;

  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  // The item at Index; out of range raises EListError "List index out of bounds (%d)".
  TCollectionItem* Items(int Index) const;
  TCollectionItem* FindItemID(int ID) const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Replaces the items by new ones assigned from Source's items (a collection).
  void Assign(const TPersistent* Source) override;

  TPersistent* Owner() const { return GetOwner(); }

 protected:
  // Item changed (none: the collection as a whole); called outside updates.
  virtual void Update(TCollectionItem* Item);
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
  // Reports a change of the whole collection unless an update is open.
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);

  TItemFactory FFactory;
  std::vector<TCollectionItem*> FItems;
  int FNextID = 0;
  int FUpdateCount = 0;
};

// A collection owned by another object, reported as its owner.
class TOwnedCollection : public TCollection {
 public:
  TOwnedCollection(TPersistent* Owner, TItemFactory Factory)
      : TCollection(std::move(Factory)), FOwner(Owner) {}

 protected:
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  TPersistent* FOwner;
};

// Makes a factory for items of class T (constructed from the collection).
template <class T>
TCollection::TItemFactory ItemFactory() {
  return [](TCollection* C) -> TCollectionItem* { return new T(C); };
}

}  // namespace vorlex
