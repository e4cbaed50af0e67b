// The engine's own table of locales: for every locale it knows, the ID, the
// display name, the abbreviation, its collation and its format items as the
// locale defines them. The table is generated once and committed, so every
// machine lists, sorts and formats alike.
#pragma once

#include <cstdint>
#include <span>

namespace vorlex {

// The format items of one locale, in the locale's own notation (Windows-1252).
struct TLocaleFormatInfo {
  const char* CurrencySymbol;
  const char* CurrencyFormat;          // positive-currency pattern number, as text
  const char* NegativeCurrencyFormat;  // negative-currency pattern number, as text
  const char* ThousandSeparator;
  const char* DecimalSeparator;
  const char* CurrencyDigits;  // as text
  const char* DateSeparator;
  const char* ShortDateFormat;
  const char* LongDateFormat;
  const char* TimeSeparator;
  const char* AMText;
  const char* PMText;
  const char* TimeLeadingZero;  // "1" when hours take a leading zero
  const char* TimeClock;        // "1" for the 24-hour clock
  const char* ShortMonthNames[12];
  const char* LongMonthNames[12];
  const char* ShortDayNames[7];  // Monday first, as the locale items count them
  const char* LongDayNames[7];   // Monday first
};

struct TLocaleInfo {
  uint32_t LocaleID;
  const char* Name;
  const char* Abbreviation;
  uint8_t Collation;  // index into the collation tables
  const TLocaleFormatInfo* Format;
};

// Every locale the engine knows, in ascending ID order.
std::span<const TLocaleInfo> KnownLocales();

// The entry of a locale ID, or null when the engine does not know it.
const TLocaleInfo* FindLocaleInfo(uint32_t LocaleID);

// True for 0 and for every locale the engine knows.
bool IsValidLocale(uint32_t LocaleID);

}  // namespace vorlex
