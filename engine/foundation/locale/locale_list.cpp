/*
 * Populate builds the list from the known locales, and the lookups then scan it from the front, so
 * the first match wins. The list owns its locales through raw pointers, and Free, also called by
 * the destructor and by a new Populate, makes every pointer handed out earlier invalid. Character
 * maps are built lazily per locale under a once flag, but nothing guards the list itself, so
 * filling must finish before other threads read it.
 */
#include "engine/foundation/locale/locale_list.h"

#include "engine/foundation/locale/collation.h"
#include "engine/foundation/locale/engine_string_list.h"
#include "engine/foundation/locale/list_sort.h"
#include "engine/foundation/locale/locale_info.h"
#include "engine/foundation/locale/string_compare.h"

namespace vorlex {

namespace {

constexpr size_t kMaxNameLength = 255;

constexpr uint32_t kGermanGermany = 0x0407;
constexpr uint32_t kGermanPhoneBook = 0x10407;

// The limit counts bytes: a 300-byte name keeps its first 255, and a shorter one stays whole.
std::string ShortString(std::string_view Text) {
  return std::string(Text.substr(0, kMaxNameLength));
}

}  // namespace

// The default locale must be in the locale table with a collation, since the result is
// dereferenced directly. Ignoring case still lets accents count, and hyphens and apostrophes
// decide only when all else is equal.
int CompareLocaleNames(std::string_view Name1, std::string_view Name2, bool CaseInsensitive) {
  return CollateCompare(*CollationForLocale(kUserDefaultLocaleID), Name1, Name2,
                        CaseInsensitive ? kCollateIgnoreCase : 0);
}

TDataLocale::TDataLocale(TDataEngine* OwnerEngine) : Engine(OwnerEngine) {}

void TDataLocale::GetCharMap(TLocaleCharMap& Map) {
  // If building throws, the flag stays unset and the next call tries again.
  std::call_once(CharMapOnce_, [this] { BuildCharMap(); });
  Map = CharMap;
}

void TDataLocale::BuildCharMap() {
  std::vector<TLocaleCharMapEntry> Entries;
  Entries.reserve(225);
  // Characters 31 to 255 make 225 entries, so entry 0 belongs to position 31.
  for (int C = 31; C <= 255; ++C) Entries.push_back({LocaleID, static_cast<uint8_t>(C)});
  // A locale without a collation of its own keeps byte order, as ID 0 does.
  if (LocaleID != 0 && CollationForLocale(LocaleID) != nullptr) {
    // Characters that compare equal without accents stay where ListSort leaves them, so another
    // sort could change the map.
    ListSort(Entries, 0, static_cast<int>(Entries.size()) - 1,
             [](const TLocaleCharMapEntry& A, const TLocaleCharMapEntry& B) {
               return OSCompareCharNoAccent(static_cast<int32_t>(A.LocaleID),
                                            static_cast<char>(A.Character),
                                            static_cast<char>(B.Character));
             });
  }
  TLocaleCharMap Map;
  for (int K = 0; K <= 31; ++K) Map[static_cast<size_t>(K)] = static_cast<uint8_t>(K);
  // Position 31 was filled by the loop above and is overwritten here with the first sorted
  // character.
  for (int K = 31; K <= 255; ++K)
    Map[static_cast<size_t>(K)] = Entries[static_cast<size_t>(K - 31)].Character;
  CharMap = Map;
  // Set after CharMap is complete, so a thread that reads true with acquire order also sees the
  // whole map.
  CharMapBuilt.store(true, std::memory_order_release);
}

TLocaleList::TLocaleList(TDataEngine* Engine) : Engine_(Engine) {}

TLocaleList::~TLocaleList() {
  Free();
}

TDataLocale* TLocaleList::Append(uint32_t LocaleID, std::string_view Name,
                                 std::string_view Abbreviation) {
  auto* Locale = new TDataLocale(Engine_);
  Locale->LocaleID = LocaleID;
  Locale->Name = ShortString(Name);
  Locale->Abbreviation = ShortString(Abbreviation);
  Items_.push_back(Locale);
  return Locale;
}

void TLocaleList::Populate(TDataEngine* Engine) {
  // A null Engine keeps the owner given earlier.
  if (Engine != nullptr) Engine_ = Engine;
  Free();
  Populated_ = true;
  // The known locales stand for those the system supports: each with its
  // language and sublanguage, the sort variants added below.
  for (const TLocaleInfo& Info : KnownLocales()) {
    // The high 16 bits hold the sort variant: 0x10407 gives 1 and is skipped, 0x0407 gives 0 and
    // stays.
    if ((Info.LocaleID >> 16) != 0) continue;
    // A string_view must not be built from a null pointer, so a missing abbreviation becomes an
    // empty one and the locale is left out.
    std::string_view Abbreviation = Info.Abbreviation != nullptr ? Info.Abbreviation : "";
    if (Abbreviation.empty()) continue;
    Append(Info.LocaleID, Info.Name, Abbreviation);
    if (Info.LocaleID == kGermanGermany)
      Append(kGermanPhoneBook, "German (German Phone Book)", "DEP");
  }
  if (!Items_.empty()) {
    // Only the pointers move, so the locales keep their addresses.
    ListSort(Items_, 0, Count() - 1, [](const TDataLocale* A, const TDataLocale* B) {
      return CompareLocaleNames(A->Name, B->Name, false);
    });
  }
  // Added after the sort so that it stays at index 0 whatever the other names are; its LocaleID
  // keeps the default 0.
  auto* Ansi = new TDataLocale(Engine_);
  Ansi->Name = "ANSI Standard";
  Ansi->Abbreviation = "ANSI";
  Items_.insert(Items_.begin(), Ansi);
}

void TLocaleList::Free() {
  while (!Items_.empty()) {
    delete Items_.back();
    Items_.pop_back();
  }
}

bool TLocaleList::IsValidLocaleConstant(std::string_view Name) const {
  for (const TDataLocale* Locale : Items_)
    if (CompareLocaleNames(Locale->Name, Name, true) == 0) return true;
  return false;
}

// A result of 0 can also mean "ANSI Standard"; IsValidLocaleConstant tells that apart from an
// unknown name.
uint32_t TLocaleList::ConvertLocaleConstantToID(std::string_view Name) const {
  for (const TDataLocale* Locale : Items_)
    if (CompareLocaleNames(Locale->Name, Name, true) == 0) return Locale->LocaleID;
  return 0;
}

std::string TLocaleList::ConvertIDToLocaleConstant(uint32_t LocaleID) const {
  for (const TDataLocale* Locale : Items_)
    if (Locale->LocaleID == LocaleID) return Locale->Name;
  return {};
}

void TLocaleList::GetLocaleCharMap(uint32_t LocaleID, TLocaleCharMap& Map) const {
  // The identity map is set first, so an ID that is not in the list yields plain byte order.
  for (size_t K = 0; K < Map.size(); ++K) Map[K] = static_cast<uint8_t>(K);
  for (TDataLocale* Locale : Items_) {
    if (Locale->LocaleID == LocaleID) {
      Locale->GetCharMap(Map);
      return;
    }
  }
}

// If the caller's list is sorted, its own order and duplicate rule decide where the names go.
void TLocaleList::GetLocaleNames(TEngineStringList& List) const {
  List.Clear();
  for (const TDataLocale* Locale : Items_)
    List.AddObject(Locale->Name, static_cast<intptr_t>(Locale->LocaleID));
}

}  // namespace vorlex
