// TStrings: an ordered list of texts, each with an attached pointer-sized
// value ("object"), with "name=value" access, the whole list as one text of
// lines, and change events bracketed by BeginUpdate/EndUpdate. TStringList
// keeps the texts itself and may keep them sorted; its comparisons fold ASCII
// letters unless CaseSensitive is set, the same on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/object.h"

namespace vorlex {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
 public:
  virtual int Count() const = 0;
  virtual std::string Get(int Index) const = 0;
  virtual void Put(int Index, const std::string& Text);
  virtual std::intptr_t GetObject(int Index) const;
  virtual void PutObject(int Index, std::intptr_t Object);
  virtual void Insert(int Index, const std::string& Text) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;

  // Appends; returns the new item's index.
  virtual int Add(const std::string& Text);
  int AddObject(const std::string& Text, std::intptr_t Object);
  void InsertObject(int Index, const std::string& Text, std::intptr_t Object);
  void AddStrings(const TStrings& Source);
  void Move(int FromIndex, int ToIndex);
  void Exchange(int Index1, int Index2);

  std::string operator[](int Index) const { return Get(Index); }
  virtual int IndexOf(std::string_view Text) const;
  int IndexOfObject(std::intptr_t Object) const;

  // "name=value" items: the index of the item whose name is Name, its name,
  // its value. Setting a value to "" deletes the item; a new name is appended.
  int IndexOfName(std::string_view Name) const;
  std::string Names(int Index) const;
  std::string ValueFromIndex(int Index) const;
  std::string Values(std::string_view Name) const;
  void SetValue(std::string_view Name, const std::string& Value);

  // The items, each followed by LineBreak ("\n"); setting splits at "\r\n",
  // "\n" or "\r".
  std::string Text() const;
  void SetText(std::string_view Value);
  // Items separated by ",", items with blanks, quotes or commas in double quotes.
  std::string CommaText() const;
  void SetCommaText(std::string_view Value);

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Copies another TStrings' items and objects.
  void Assign(const TPersistent* Source) override;
  bool Equals(const TStrings& Other) const;

  static constexpr std::string_view LineBreak = "\n";

 protected:
  // The list enters or leaves an update bracket.
  virtual void SetUpdateState(bool Updating);
  // Compares two texts as the list does (IndexOf, IndexOfName).
  virtual int CompareStrings(std::string_view A, std::string_view B) const;

 private:
  int FUpdateCount = 0;
};

class TStringList : public TStrings {
 public:
  TStringList() = default;

  int Count() const override { return static_cast<int>(FItems.size()); }
  std::string Get(int Index) const override;
  void Put(int Index, const std::string& Text) override;
  std::intptr_t GetObject(int Index) const override;
  void PutObject(int Index, std::intptr_t Object) override;
  void Insert(int Index, const std::string& Text) override;
  void Delete(int Index) override;
  void Clear() override;
  int Add(const std::string& Text) override;
  int IndexOf(std::string_view Text) const override;

  // With Sorted set, Add puts a text at its sorted place (a duplicate as
  // Duplicates says: ignored, accepted, or EListError "String list does not
  // allow duplicates"), and Insert and Put raise "Operation not allowed on
  // sorted list".
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  // Binary search of a sorted list: true when found; Index is the item's or
  // the insertion place.
  bool Find(std::string_view Text, int& Index) const;
  void Sort();

  // Fired before and after every change outside an update bracket, and once
  // around the whole bracket.
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

 protected:
  void SetUpdateState(bool Updating) override;
  int CompareStrings(std::string_view A, std::string_view B) const override;
  void Changing();
  void Changed();

 private:
  struct TItem {
    std::string Text;
    std::intptr_t Object = 0;
  };
  void CheckIndex(int Index, bool AllowEnd) const;
  void InsertItem(int Index, const std::string& Text, std::intptr_t Object);

  std::vector<TItem> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
};

// Compares two texts folding only the ASCII letters (negative, 0, positive).
int CompareTextAscii(std::string_view A, std::string_view B);
bool SameTextAscii(std::string_view A, std::string_view B);

}  // namespace vorlex
