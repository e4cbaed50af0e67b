#include "engine/foundation/locale/locale_settings.h"

#include <charconv>
#include <mutex>
#include <string_view>

#include "engine/foundation/locale/locale_info.h"

namespace vorlex {

namespace {

constexpr std::array<const char*, 12> kShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kLongMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// A locale item's text, or the fallback when the locale has no such item. An
// empty text is a value of its own (no AM text on a 24-hour clock).
std::string_view ItemText(const char* Item, std::string_view Fallback) {
  if (Item == nullptr) return Fallback;
  return Item;
}

// A character item: the first character of the text, or the fallback when
// there is none.
char ItemChar(const char* Item, char Fallback) {
  if (Item == nullptr || *Item == '\0') return Fallback;
  return *Item;
}

// A numeric item: the text read as a decimal number; a missing item reads the
// text "0", and a text that is no number gives NotNumber.
int32_t ItemNumber(const char* Item, int32_t NotNumber) {
  std::string_view Text = ItemText(Item, "0");
  int32_t Value = 0;
  auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Error != std::errc() || End != Text.data() + Text.size()) return NotNumber;
  return Value;
}

void FillAnsiStandard(TLocaleSettings& S) {
  S.CurrencyString.clear();
  S.CurrencyFormat = 0;
  S.NegCurrFormat = 0;
  S.ThousandSeparator = ',';
  S.DecimalSeparator = '.';
  S.CurrencyDecimals = 2;
  S.DateSeparator = '-';
  S.ShortDateFormat = "yyyy-mm-dd";
  S.LongDateFormat = "dddd, mmmm dd, yyyy";
  S.TimeSeparator = ':';
  S.TimeAMString = "AM";
  S.TimePMString = "PM";
  S.ShortTimeFormat = "hh:mm";
  S.LongTimeFormat = "hh:mm:ss";
  for (size_t I = 0; I < 12; ++I) {
    S.ShortMonthNames[I] = kShortMonths[I];
    S.LongMonthNames[I] = kLongMonths[I];
  }
  for (size_t I = 0; I < 7; ++I) {
    S.ShortDayNames[I] = kShortDays[I];
    S.LongDayNames[I] = kLongDays[I];
  }
}

// Reads every field from the locale's items; a null Info (a locale the engine
// does not know) yields the fallbacks throughout.
void FillFromLocale(const TLocaleFormatInfo* Info, TLocaleSettings& S) {
  static const TLocaleFormatInfo kNone{};
  const TLocaleFormatInfo& F = Info != nullptr ? *Info : kNone;
  S.CurrencyString = ItemText(F.CurrencySymbol, "$");
  S.CurrencyFormat = ItemNumber(F.CurrencyFormat, 0);
  S.NegCurrFormat = ItemNumber(F.NegativeCurrencyFormat, 0);
  S.ThousandSeparator = ItemChar(F.ThousandSeparator, ',');
  S.DecimalSeparator = ItemChar(F.DecimalSeparator, '.');
  S.CurrencyDecimals = ItemNumber(F.CurrencyDigits, 2);
  S.DateSeparator = ItemChar(F.DateSeparator, '/');
  S.ShortDateFormat = ItemText(F.ShortDateFormat, "M/d/yyyy");
  S.LongDateFormat = ItemText(F.LongDateFormat, "dddd, MMMM dd, yyyy");
  S.TimeSeparator = ItemChar(F.TimeSeparator, ':');
  S.TimeAMString = ItemText(F.AMText, "AM");
  S.TimePMString = ItemText(F.PMText, "PM");
  for (size_t I = 0; I < 12; ++I) {
    S.ShortMonthNames[I] = ItemText(F.ShortMonthNames[I], kShortMonths[I]);
    S.LongMonthNames[I] = ItemText(F.LongMonthNames[I], kLongMonths[I]);
  }
  // The locale items count the days from Monday; the settings from Sunday.
  for (size_t I = 0; I < 7; ++I) {
    size_t Item = (I + 6) % 7;
    S.ShortDayNames[I] = ItemText(F.ShortDayNames[Item], kShortDays[I]);
    S.LongDayNames[I] = ItemText(F.LongDayNames[Item], kLongDays[I]);
  }
  std::string Hour = ItemNumber(F.TimeLeadingZero, 0) != 0 ? "hh" : "h";
  std::string Suffix = ItemNumber(F.TimeClock, 0) != 0 ? "" : " AMPM";
  S.ShortTimeFormat = Hour + ":mm" + Suffix;
  S.LongTimeFormat = Hour + ":mm:ss" + Suffix;
}

// The process's current settings start as the defaults of the engine's
// default user locale, as a process elsewhere starts with its user's settings.
constexpr uint32_t kInitialLocaleID = 0x0409;

struct TCurrentSettings {
  std::mutex SnapshotLock;  // guards Snapshot only, never held while formatting
  std::shared_ptr<const TLocaleSettings> Snapshot;

  TCurrentSettings() {
    auto Initial = std::make_shared<TLocaleSettings>();
    GetDefaultLocaleSettings(kInitialLocaleID, *Initial);
    Snapshot = std::move(Initial);
  }
};

TCurrentSettings& Current() {
  static TCurrentSettings Instance;
  return Instance;
}

}  // namespace

void GetDefaultLocaleSettings(int32_t LocaleID, TLocaleSettings& Settings) {
  if (LocaleID == 0) {
    FillAnsiStandard(Settings);
    return;
  }
  const TLocaleInfo* Info = FindLocaleInfo(static_cast<uint32_t>(LocaleID));
  FillFromLocale(Info != nullptr ? Info->Format : nullptr, Settings);
}

std::shared_ptr<const TLocaleSettings> CurrentLocaleSettings() {
  TCurrentSettings& C = Current();
  std::lock_guard Lock(C.SnapshotLock);
  return C.Snapshot;
}

void GetLocaleSettings(TLocaleSettings& Settings) {
  Settings = *CurrentLocaleSettings();
}

void SetLocaleSettings(const TLocaleSettings& Settings) {
  auto Next = std::make_shared<TLocaleSettings>(Settings);
  Next->CurrencyFormat = static_cast<uint8_t>(Settings.CurrencyFormat);
  Next->NegCurrFormat = static_cast<uint8_t>(Settings.NegCurrFormat);
  Next->CurrencyDecimals = static_cast<uint8_t>(Settings.CurrencyDecimals);
  TCurrentSettings& C = Current();
  std::lock_guard Lock(C.SnapshotLock);
  C.Snapshot = std::move(Next);
}

void LockLocaleSettings(TLocaleSettingsLock& Lock) {
  Lock.Mutex.lock();
}

void UnlockLocaleSettings(TLocaleSettingsLock& Lock) {
  Lock.Mutex.unlock();
}

TLocaleSettingsSwitch::TLocaleSettingsSwitch(TLocaleSettingsLock& Lock, int32_t LocaleID)
    : Guard_(Lock) {
  GetLocaleSettings(Saved_);
  TLocaleSettings Defaults;
  GetDefaultLocaleSettings(LocaleID, Defaults);
  SetLocaleSettings(Defaults);
}

TLocaleSettingsSwitch::~TLocaleSettingsSwitch() {
  SetLocaleSettings(Saved_);
}

}  // namespace vorlex
