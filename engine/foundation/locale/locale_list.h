// The engine's list of locales: "ANSI Standard" (ID 0, plain byte order)
// first, then every locale the engine knows, sorted by name. Each locale
// builds its character order map on first request. The engine object owns
// the list; it is filled once and then only read.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vorlex {

class TDataEngine;
class TEngineStringList;

// Entry k is the character at collation position k: positions 0-30 hold the
// characters 0-30, positions 31-255 the characters 31-255 in the locale's
// accent-insensitive order. A permutation of 0-255.
using TLocaleCharMap = std::array<uint8_t, 256>;

// The sort item used while a character map is built.
struct TLocaleCharMapEntry {
  uint32_t LocaleID;
  uint8_t Character;
};

class TDataLocale {
 public:
  explicit TDataLocale(TDataEngine* OwnerEngine);
  TDataLocale(const TDataLocale&) = delete;
  TDataLocale& operator=(const TDataLocale&) = delete;

  // Builds the map on the first call (once, whichever thread asks first),
  // then copies it out.
  void GetCharMap(TLocaleCharMap& Map);

  TDataEngine* Engine;
  uint32_t LocaleID = 0;
  std::string Name;
  std::string Abbreviation;
  TLocaleCharMap CharMap{};
  std::atomic<bool> CharMapBuilt{false};

 private:
  void BuildCharMap();
  std::once_flag CharMapOnce_;
};

class TLocaleList {
 public:
  explicit TLocaleList(TDataEngine* Engine = nullptr);
  virtual ~TLocaleList();
  TLocaleList(const TLocaleList&) = delete;
  TLocaleList& operator=(const TLocaleList&) = delete;

  // Fills the list: the known locales (each German (Germany) followed by its
  // phone-book sort), sorted by name, then "ANSI Standard" inserted first.
  // Engine, when given, becomes the owner recorded in every locale.
  void Populate(TDataEngine* Engine = nullptr);
  // True once Populate has run (freeing the locales does not reset it).
  bool Populated() const { return Populated_; }
  // Frees every locale, last to first, and empties the list.
  void Free();

  int Count() const { return static_cast<int>(Items_.size()); }
  TDataLocale* Item(int Index) const { return Items_[static_cast<size_t>(Index)]; }

  // True when some locale has this name, ignoring case.
  bool IsValidLocaleConstant(std::string_view Name) const;
  // The ID of the first locale of that name; 0 when none.
  uint32_t ConvertLocaleConstantToID(std::string_view Name) const;
  // The name of the first locale with that ID; empty when none.
  std::string ConvertIDToLocaleConstant(uint32_t LocaleID) const;
  // The identity map, or the map of the locale with that ID.
  void GetLocaleCharMap(uint32_t LocaleID, TLocaleCharMap& Map) const;
  // Clears List and adds every name in list order, its ID as the item's object.
  void GetLocaleNames(TEngineStringList& List) const;

 private:
  TDataLocale* Append(uint32_t LocaleID, std::string_view Name, std::string_view Abbreviation);

  TDataEngine* Engine_;
  std::vector<TDataLocale*> Items_;
  bool Populated_ = false;
};

// The locale names compare, for equality and for the order of the list,
// under the user's default locale: case-insensitively or with case counting.
int CompareLocaleNames(std::string_view Name1, std::string_view Name2, bool CaseInsensitive);

}  // namespace vorlex
