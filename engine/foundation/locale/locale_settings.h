// Format settings: one complete set of currency, number, date and time formats,
// separators, AM/PM texts and month and day names, and the process's current
// set that conversions in user formats read. The engine owns these settings;
// the C library's locale is never consulted.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vorlex {

// One complete set of format settings. Texts are Windows-1252 bytes. Format
// texts use the engine's user-format letters ("yyyy-mm-dd", "hh:mm:ss AMPM").
struct TLocaleSettings {
  std::string CurrencyString;  // currency symbol
  int32_t CurrencyFormat = 0;  // positive-currency pattern number
  int32_t NegCurrFormat = 0;   // negative-currency pattern number
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  int32_t CurrencyDecimals = 2;
  char DateSeparator = '-';
  std::string ShortDateFormat;
  std::string LongDateFormat;
  char TimeSeparator = ':';
  std::string TimeAMString;
  std::string TimePMString;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  std::array<std::string, 12> ShortMonthNames;  // January first
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;

  bool operator==(const TLocaleSettings&) const = default;
};

// The default format settings of a locale: the fixed engine values for locale
// ID 0, the locale's own table for a known locale, otherwise the fallbacks.
void GetDefaultLocaleSettings(int32_t LocaleID, TLocaleSettings& Settings);

// The process's current format settings as an immutable snapshot. Readers
// keep the snapshot for the length of one conversion; a concurrent switch
// publishes a new snapshot and never changes one in use.
std::shared_ptr<const TLocaleSettings> CurrentLocaleSettings();

// Copies the current settings out, and a complete set in. The three format
// numbers (currency format, negative currency format, currency decimals) are
// held as 8-bit values: on the way in they are cut to their low byte.
void GetLocaleSettings(TLocaleSettings& Settings);
void SetLocaleSettings(const TLocaleSettings& Settings);

// The engine's locale-settings lock: any code that switches the current
// settings temporarily holds it from before saving them until after restoring
// them. Re-entrant for its owner. The engine object holds one.
struct TLocaleSettingsLock {
  std::recursive_mutex Mutex;
};
void LockLocaleSettings(TLocaleSettingsLock& Lock);
void UnlockLocaleSettings(TLocaleSettingsLock& Lock);

// Holds the engine's locale-settings lock for a scope.
class TLocaleSettingsGuard {
 public:
  explicit TLocaleSettingsGuard(TLocaleSettingsLock& Lock) : Lock_(Lock) {
    LockLocaleSettings(Lock_);
  }
  ~TLocaleSettingsGuard() { UnlockLocaleSettings(Lock_); }
  TLocaleSettingsGuard(const TLocaleSettingsGuard&) = delete;
  TLocaleSettingsGuard& operator=(const TLocaleSettingsGuard&) = delete;

 private:
  TLocaleSettingsLock& Lock_;
};

// Conversions under a table's locale: holds the lock, saves the current
// settings and installs the locale's defaults; the destructor restores the
// saved settings and releases the lock, also when an exception leaves the scope.
class TLocaleSettingsSwitch {
 public:
  TLocaleSettingsSwitch(TLocaleSettingsLock& Lock, int32_t LocaleID);
  ~TLocaleSettingsSwitch();
  TLocaleSettingsSwitch(const TLocaleSettingsSwitch&) = delete;
  TLocaleSettingsSwitch& operator=(const TLocaleSettingsSwitch&) = delete;

 private:
  TLocaleSettingsGuard Guard_;
  TLocaleSettings Saved_;
};

}  // namespace vorlex
