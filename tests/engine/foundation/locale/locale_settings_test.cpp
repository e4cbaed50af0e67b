/*
 * Checks the format settings of single locales, then the current settings that conversions work
 * with. The current settings are reached without naming an engine, but the lock that guards them
 * comes from one. Code that changes them holds that lock, saves the old values, sets new ones and
 * puts the old ones back, either by hand or through TLocaleSettingsSwitch.
 */
#include "engine/foundation/locale/locale_settings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine/foundation/engine/data_engine.h"

namespace vorlex {
namespace {

TEST(DefaultLocaleSettings, AnsiStandardHasTheEngineValues) {
  TLocaleSettings S;
  GetDefaultLocaleSettings(0, S);
  EXPECT_EQ(S.CurrencyString, "");
  EXPECT_EQ(S.CurrencyFormat, 0);
  EXPECT_EQ(S.NegCurrFormat, 0);
  EXPECT_EQ(S.ThousandSeparator, ',');
  EXPECT_EQ(S.DecimalSeparator, '.');
  EXPECT_EQ(S.CurrencyDecimals, 2);
  EXPECT_EQ(S.DateSeparator, '-');
  EXPECT_EQ(S.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(S.LongDateFormat, "dddd, mmmm dd, yyyy");
  EXPECT_EQ(S.TimeSeparator, ':');
  EXPECT_EQ(S.TimeAMString, "AM");
  EXPECT_EQ(S.TimePMString, "PM");
  EXPECT_EQ(S.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(S.LongTimeFormat, "hh:mm:ss");
  // Name arrays count from 0: months run from January at 0 to December at 11, days from Sunday at
  // 0 to Saturday at 6.
  EXPECT_EQ(S.ShortMonthNames[0], "Jan");
  EXPECT_EQ(S.LongMonthNames[11], "December");
  EXPECT_EQ(S.ShortDayNames[0], "Sun");
  EXPECT_EQ(S.LongDayNames[6], "Saturday");
}

TEST(DefaultLocaleSettings, LocalesGiveTheirOwnFormats) {
  TLocaleSettings US;
  GetDefaultLocaleSettings(0x0409, US);
  EXPECT_EQ(US.CurrencyString, "$");
  EXPECT_EQ(US.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(US.DateSeparator, '/');
  EXPECT_EQ(US.ShortTimeFormat, "h:mm AMPM");  // no leading zero, 12-hour clock
  EXPECT_EQ(US.LongTimeFormat, "h:mm:ss AMPM");
  EXPECT_EQ(US.LongDayNames[0], "Sunday");

  TLocaleSettings DE;
  GetDefaultLocaleSettings(0x0407, DE);
  EXPECT_EQ(DE.CurrencyString, "\x80");  // the euro sign in Windows-1252
  EXPECT_EQ(DE.ThousandSeparator, '.');
  EXPECT_EQ(DE.DecimalSeparator, ',');
  EXPECT_EQ(DE.CurrencyFormat, 3);
  EXPECT_EQ(DE.NegCurrFormat, 8);
  EXPECT_EQ(DE.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(DE.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(DE.TimeAMString, "");  // a 24-hour locale has no AM text
  EXPECT_EQ(DE.LongMonthNames[2], "M\xE4rz");
  EXPECT_EQ(DE.LongDayNames[0], "Sonntag");  // Sunday first
  EXPECT_EQ(DE.LongDayNames[1], "Montag");

  TLocaleSettings PhoneBook;
  // 0x10407 is German with another sort order, which must not affect any format.
  GetDefaultLocaleSettings(0x10407, PhoneBook);
  EXPECT_EQ(PhoneBook, DE);
}

// The fallback has the dollar sign and the date and short time formats of 0x0409, not those of
// ANSI Standard.
TEST(DefaultLocaleSettings, UnknownLocaleFallsBack) {
  TLocaleSettings S;
  GetDefaultLocaleSettings(0x7777, S);
  EXPECT_EQ(S.CurrencyString, "$");
  EXPECT_EQ(S.CurrencyDecimals, 0);  // the missing item reads as the text "0"
  EXPECT_EQ(S.DateSeparator, '/');
  EXPECT_EQ(S.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(S.LongDateFormat, "dddd, MMMM dd, yyyy");
  EXPECT_EQ(S.ShortTimeFormat, "h:mm AMPM");
  EXPECT_EQ(S.ShortMonthNames[4], "May");
  EXPECT_EQ(S.LongDayNames[3], "Wednesday");
}

TEST(CurrentLocaleSettings, SetCutsTheNumbersAndSnapshotsStayIntact) {
  TDataEngine Engine;
  // Held for the whole test, so that the switch and the restore below happen under one lock.
  TLocaleSettingsGuard Guard(Engine.GetLocaleSettingsLock());
  TLocaleSettings Saved;
  GetLocaleSettings(Saved);
  // Refers to the settings object in force now. SetLocaleSettings must put another object in its
  // place rather than write into this one, or readers still holding it would see values change
  // under them.
  auto Before = CurrentLocaleSettings();

  TLocaleSettings S;
  GetDefaultLocaleSettings(0x0407, S);
  // These three numbers keep only their low byte when set: 0x103 becomes 3, -1 becomes 255 and 258
  // becomes 258 - 256 = 2.
  S.CurrencyFormat = 0x103;
  S.NegCurrFormat = -1;
  S.CurrencyDecimals = 258;
  SetLocaleSettings(S);
  TLocaleSettings Now;
  GetLocaleSettings(Now);
  EXPECT_EQ(Now.CurrencyFormat, 3);
  EXPECT_EQ(Now.NegCurrFormat, 255);
  EXPECT_EQ(Now.CurrencyDecimals, 2);
  EXPECT_EQ(Now.DecimalSeparator, ',');
  // A snapshot taken before the switch still reads the old settings.
  EXPECT_EQ(*Before, Saved);

  // The current settings outlive this engine, so leaving the German ones in force would affect
  // later tests.
  SetLocaleSettings(Saved);
  GetLocaleSettings(Now);
  EXPECT_EQ(Now, Saved);
}

TEST(CurrentLocaleSettings, SwitchRestoresAfterAnException) {
  TDataEngine Engine;
  TLocaleSettings Saved;
  GetLocaleSettings(Saved);
  try {
    // Switch lives only inside the try block, so the exception destroys it during unwinding and
    // the old settings are back before the checks that follow.
    TLocaleSettingsSwitch Switch(Engine.GetLocaleSettingsLock(), 0x040C);
    EXPECT_EQ(CurrentLocaleSettings()->LongMonthNames[7], "ao\xFBt");
    // 0xA0 is the no-break space in Windows-1252, not an ordinary blank.
    EXPECT_EQ(CurrentLocaleSettings()->ThousandSeparator, '\xA0');
    throw std::runtime_error("conversion failed");
  } catch (const std::runtime_error&) {
  }
  TLocaleSettings Now;
  GetLocaleSettings(Now);
  EXPECT_EQ(Now, Saved);
  EXPECT_TRUE(Engine.GetLocaleSettingsLock().Mutex.try_lock());  // released
  Engine.GetLocaleSettingsLock().Mutex.unlock();
}

TEST(CurrentLocaleSettings, LockExcludesOtherThreads) {
  TDataEngine Engine;
  LockLocaleSettings(Engine.GetLocaleSettingsLock());
  LockLocaleSettings(Engine.GetLocaleSettingsLock());  // re-entrant for its owner
  bool Entered = false;
  // The attempt has to come from a second thread, because the owner may take a re-entrant lock
  // again.
  std::thread Other([&] {
    Entered = Engine.GetLocaleSettingsLock().Mutex.try_lock();
    if (Entered) Engine.GetLocaleSettingsLock().Mutex.unlock();
  });
  // Joining first makes the plain bool readable here without further synchronization.
  Other.join();
  EXPECT_FALSE(Entered);
  // Each lock call needs its own unlock; after the first one this thread still owns the lock.
  UnlockLocaleSettings(Engine.GetLocaleSettingsLock());
  UnlockLocaleSettings(Engine.GetLocaleSettingsLock());
}

}  // namespace
}  // namespace vorlex
