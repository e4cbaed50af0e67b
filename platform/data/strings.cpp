#include "platform/data/strings.h"

#include <algorithm>

#include "platform/data/data_errors.h"

namespace vorlex {

namespace {

char FoldAscii(char C) {
  return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

[[noreturn]] void IndexError(int Index) {
  throw EListError(FormatText("List index out of bounds (%d)", {std::to_string(Index)}));
}

}  // namespace

int CompareTextAscii(std::string_view A, std::string_view B) {
  const std::size_t N = std::min(A.size(), B.size());
  for (std::size_t I = 0; I < N; ++I) {
    const auto X = static_cast<unsigned char>(FoldAscii(A[I]));
    const auto Y = static_cast<unsigned char>(FoldAscii(B[I]));
    if (X != Y) return X < Y ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool SameTextAscii(std::string_view A, std::string_view B) {
  return A.size() == B.size() && CompareTextAscii(A, B) == 0;
}

void TStrings::Put(int Index, const std::string& Text) {
  const std::intptr_t Object = GetObject(Index);
  BeginUpdate();
  try {
    Delete(Index);
    InsertObject(Index, Text, Object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::intptr_t TStrings::GetObject(int) const {
  return 0;
}

void TStrings::PutObject(int, std::intptr_t) {}

int TStrings::Add(const std::string& Text) {
  const int Index = Count();
  Insert(Index, Text);
  return Index;
}

int TStrings::AddObject(const std::string& Text, std::intptr_t Object) {
  const int Index = Add(Text);
  PutObject(Index, Object);
  return Index;
}

void TStrings::InsertObject(int Index, const std::string& Text, std::intptr_t Object) {
  Insert(Index, Text);
  PutObject(Index, Object);
}

void TStrings::AddStrings(const TStrings& Source) {
  BeginUpdate();
  try {
    for (int I = 0; I < Source.Count(); ++I) AddObject(Source.Get(I), Source.GetObject(I));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Move(int FromIndex, int ToIndex) {
  if (FromIndex == ToIndex) return;
  BeginUpdate();
  try {
    const std::string Text = Get(FromIndex);
    const std::intptr_t Object = GetObject(FromIndex);
    Delete(FromIndex);
    InsertObject(ToIndex, Text, Object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Exchange(int Index1, int Index2) {
  BeginUpdate();
  try {
    const std::string Text = Get(Index1);
    const std::intptr_t Object = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, Text);
    PutObject(Index2, Object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::IndexOf(std::string_view Text) const {
  for (int I = 0; I < Count(); ++I)
    if (CompareStrings(Get(I), Text) == 0) return I;
  return -1;
}

int TStrings::IndexOfObject(std::intptr_t Object) const {
  for (int I = 0; I < Count(); ++I)
    if (GetObject(I) == Object) return I;
  return -1;
}

int TStrings::IndexOfName(std::string_view Name) const {
  for (int I = 0; I < Count(); ++I) {
    const std::string Item = Get(I);
    const std::size_t Eq = Item.find('=');
    if (Eq != std::string::npos && CompareStrings(std::string_view(Item).substr(0, Eq), Name) == 0)
      return I;
  }
  return -1;
}

std::string TStrings::Names(int Index) const {
  const std::string Item = Get(Index);
  const std::size_t Eq = Item.find('=');
  return Eq == std::string::npos ? std::string() : Item.substr(0, Eq);
}

std::string TStrings::ValueFromIndex(int Index) const {
  const std::string Item = Get(Index);
  const std::size_t Eq = Item.find('=');
  return Eq == std::string::npos ? std::string() : Item.substr(Eq + 1);
}

std::string TStrings::Values(std::string_view Name) const {
  const int Index = IndexOfName(Name);
  return Index < 0 ? std::string() : ValueFromIndex(Index);
}

void TStrings::SetValue(std::string_view Name, const std::string& Value) {
  const int Index = IndexOfName(Name);
  if (Value.empty()) {
    if (Index >= 0) Delete(Index);
    return;
  }
  const std::string Item = std::string(Name) + "=" + Value;
  if (Index >= 0)
    Put(Index, Item);
  else
    Add(Item);
}

std::string TStrings::Text() const {
  std::string Out;
  for (int I = 0; I < Count(); ++I) {
    Out += Get(I);
    Out += LineBreak;
  }
  return Out;
}

void TStrings::SetText(std::string_view Value) {
  BeginUpdate();
  try {
    Clear();
    std::size_t Start = 0;
    while (Start < Value.size()) {
      std::size_t End = Start;
      while (End < Value.size() && Value[End] != '\n' && Value[End] != '\r') ++End;
      Add(std::string(Value.substr(Start, End - Start)));
      if (End < Value.size() && Value[End] == '\r') ++End;
      if (End < Value.size() && Value[End] == '\n') ++End;
      Start = End;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::CommaText() const {
  std::string Out;
  for (int I = 0; I < Count(); ++I) {
    const std::string Item = Get(I);
    if (I > 0) Out += ',';
    const bool Quote = Item.empty() || Item.find_first_of(" \",\t") != std::string::npos;
    if (!Quote) {
      Out += Item;
      continue;
    }
    Out += '"';
    for (char C : Item) {
      if (C == '"') Out += '"';
      Out += C;
    }
    Out += '"';
  }
  return Out;
}

void TStrings::SetCommaText(std::string_view Value) {
  BeginUpdate();
  try {
    Clear();
    std::size_t P = 0;
    auto SkipBlanks = [&] {
      while (P < Value.size() && (Value[P] == ' ' || Value[P] == '\t')) ++P;
    };
    SkipBlanks();
    while (P < Value.size()) {
      std::string Item;
      if (Value[P] == '"') {
        ++P;
        while (P < Value.size()) {
          if (Value[P] == '"') {
            if (P + 1 < Value.size() && Value[P + 1] == '"') {
              Item += '"';
              P += 2;
              continue;
            }
            ++P;
            break;
          }
          Item += Value[P++];
        }
      } else {
        while (P < Value.size() && Value[P] != ',' && Value[P] != ' ' && Value[P] != '\t')
          Item += Value[P++];
      }
      Add(Item);
      SkipBlanks();
      if (P < Value.size() && Value[P] == ',') {
        ++P;
        SkipBlanks();
        if (P == Value.size()) Add("");
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::BeginUpdate() {
  if (FUpdateCount++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::Assign(const TPersistent* Source) {
  const auto* Other = dynamic_cast<const TStrings*>(Source);
  if (Other == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (Other == this) return;
  BeginUpdate();
  try {
    Clear();
    AddStrings(*Other);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

bool TStrings::Equals(const TStrings& Other) const {
  if (Count() != Other.Count()) return false;
  for (int I = 0; I < Count(); ++I)
    if (Get(I) != Other.Get(I)) return false;
  return true;
}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(std::string_view A, std::string_view B) const {
  return CompareTextAscii(A, B);
}

std::string TStringList::Get(int Index) const {
  CheckIndex(Index, false);
  return FItems[static_cast<std::size_t>(Index)].Text;
}

void TStringList::Put(int Index, const std::string& Text) {
  if (FSorted) throw EListError("Operation not allowed on sorted list");
  CheckIndex(Index, false);
  Changing();
  FItems[static_cast<std::size_t>(Index)].Text = Text;
  Changed();
}

std::intptr_t TStringList::GetObject(int Index) const {
  CheckIndex(Index, false);
  return FItems[static_cast<std::size_t>(Index)].Object;
}

void TStringList::PutObject(int Index, std::intptr_t Object) {
  CheckIndex(Index, false);
  Changing();
  FItems[static_cast<std::size_t>(Index)].Object = Object;
  Changed();
}

void TStringList::Insert(int Index, const std::string& Text) {
  if (FSorted) throw EListError("Operation not allowed on sorted list");
  CheckIndex(Index, true);
  InsertItem(Index, Text, 0);
}

void TStringList::Delete(int Index) {
  CheckIndex(Index, false);
  Changing();
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

int TStringList::Add(const std::string& Text) {
  if (!FSorted) {
    const int Index = Count();
    InsertItem(Index, Text, 0);
    return Index;
  }
  int Index = 0;
  if (Find(Text, Index)) {
    if (FDuplicates == TDuplicates::dupIgnore) return Index;
    if (FDuplicates == TDuplicates::dupError)
      throw EListError("String list does not allow duplicates");
  }
  InsertItem(Index, Text, 0);
  return Index;
}

int TStringList::IndexOf(std::string_view Text) const {
  if (!FSorted) return TStrings::IndexOf(Text);
  int Index = 0;
  return Find(Text, Index) ? Index : -1;
}

void TStringList::SetSorted(bool Value) {
  if (Value == FSorted) return;
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  if (FSorted) Sort();
}

bool TStringList::Find(std::string_view Text, int& Index) const {
  int Low = 0;
  int High = Count() - 1;
  bool Found = false;
  while (Low <= High) {
    const int Mid = (Low + High) / 2;
    const int C = CompareStrings(FItems[static_cast<std::size_t>(Mid)].Text, Text);
    if (C < 0) {
      Low = Mid + 1;
    } else {
      High = Mid - 1;
      if (C == 0) {
        Found = true;
        if (FDuplicates != TDuplicates::dupAccept) Low = Mid;
      }
    }
  }
  Index = Low;
  return Found;
}

void TStringList::Sort() {
  Changing();
  std::stable_sort(FItems.begin(), FItems.end(), [this](const TItem& A, const TItem& B) {
    return CompareStrings(A.Text, B.Text) < 0;
  });
  Changed();
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating)
    Changing();
  else
    Changed();
}

int TStringList::CompareStrings(std::string_view A, std::string_view B) const {
  if (FCaseSensitive) return A.compare(B) < 0 ? -1 : (A == B ? 0 : 1);
  return CompareTextAscii(A, B);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::CheckIndex(int Index, bool AllowEnd) const {
  if (Index < 0 || Index > Count() || (!AllowEnd && Index == Count())) IndexError(Index);
}

void TStringList::InsertItem(int Index, const std::string& Text, std::intptr_t Object) {
  Changing();
  FItems.insert(FItems.begin() + Index, TItem{Text, Object});
  Changed();
}

}  // namespace vorlex
