// The engine component's value conversions, full-text word splitting and
// locale look-ups: each goes through the engine's own routine, names and
// texts handed over cut to 255 characters.

#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/os/short_string.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/foundation/strings/text_utils.h"
#include "platform/data/strings.h"

namespace vorlex {

namespace {

// The engine list's texts into a platform list, replacing its content.
void CopyInto(const TEngineStringList& From, TStrings& To) {
  // BeginUpdate and EndUpdate must stay balanced, so both the normal and the failing way out end
  // the update. Without the catch, a throwing Add would leave the caller's list in its updating
  // state.
  To.BeginUpdate();
  try {
    To.Clear();
    for (int N = 0; N < From.Count(); ++N) To.Add(From.Strings(N));
  } catch (...) {
    To.EndUpdate();
    throw;
  }
  To.EndUpdate();
}

}  // namespace

// A literal is written whole: a note of any length must come back as stored.
std::string TVORLEXEngine::QuotedSQLStr(const std::string& Value) {
  return ConvertToLiteral(Value);
}

std::string TVORLEXEngine::DateToAnsiStr(TDateTime Value) {
  return AnsiDateToStr(Value);
}

std::string TVORLEXEngine::TimeToAnsiStr(TDateTime Value, bool MilitaryTime) {
  return AnsiTimeToStr(Value, MilitaryTime);
}

std::string TVORLEXEngine::DateTimeToAnsiStr(TDateTime Value, bool MilitaryTime) {
  return AnsiDateTimeToStr(Value, MilitaryTime);
}

TDateTime TVORLEXEngine::AnsiStrToDate(const std::string& Value) {
  // Text past the 255th character never reaches the parser: of a 300-character value the last 45
  // are dropped before the conversion, without an error from the cut itself.
  return StrToAnsiDate(ShortString(Value));
}

TDateTime TVORLEXEngine::AnsiStrToTime(const std::string& Value) {
  return StrToAnsiTime(ShortString(Value));
}

TDateTime TVORLEXEngine::AnsiStrToDateTime(const std::string& Value) {
  return StrToAnsiDateTime(ShortString(Value));
}

std::string TVORLEXEngine::BooleanToAnsiStr(bool Value) {
  return AnsiBooleanToStr(Value);
}

bool TVORLEXEngine::AnsiStrToBoolean(const std::string& Value) {
  return StrToAnsiBoolean(ShortString(Value));
}

std::string TVORLEXEngine::FloatToAnsiStr(long double Value) {
  return AnsiFloatToStr(Value);
}

long double TVORLEXEngine::AnsiStrToFloat(const std::string& Value) {
  return StrToAnsiFloat(ShortString(Value));
}

std::string TVORLEXEngine::CurrToAnsiStr(TCurrency Value) {
  return AnsiCurrToStr(Value);
}

TCurrency TVORLEXEngine::AnsiStrToCurr(const std::string& Value) {
  return StrToAnsiCurr(ShortString(Value));
}

void TVORLEXEngine::BuildWordList(const std::string& TableName, const std::string& FieldName,
                                  const std::string& TextToIndex, TVORLEXStringList& WordList,
                                  const std::string& SpaceChars, const std::string& IncludeChars,
                                  bool CountOccurrences, bool AllowWildcards) const {
  // Only the two names are cut to short strings. TextToIndex goes over whole, so words beyond its
  // 255th character still count, and WordList is handed to the engine directly instead of through
  // CopyInto.
  FEngine->BuildWordList(ShortString(TableName), ShortString(FieldName), TextToIndex, WordList,
                         StringToCharSet(SpaceChars), StringToCharSet(IncludeChars),
                         {.CountWords = CountOccurrences, .Wildcard = AllowWildcards});
}

// SpaceChars and IncludeChars are read as well as written: their content on entry becomes the sets
// the engine receives, and the sets it leaves are turned back into text. The order of characters
// may therefore differ from what the caller passed.
void TVORLEXEngine::GetDefaultTextIndexParams(TStrings& StopWords, std::string& SpaceChars,
                                              std::string& IncludeChars) const {
  TEngineStringList Words;
  TCharSet Spaces = StringToCharSet(SpaceChars);
  TCharSet Includes = StringToCharSet(IncludeChars);
  FEngine->GetDefaultTextIndexParams(Words, Spaces, Includes);
  // The caller's list and strings are touched only after the engine call has returned, so an
  // exception from that call leaves all three as they were.
  CopyInto(Words, StopWords);
  SpaceChars = CharSetToString(Spaces);
  IncludeChars = CharSetToString(Includes);
}

bool TVORLEXEngine::IsValidLocale(std::uint32_t LocaleID) const {
  return FEngine->IsValidLocale(LocaleID);
}

bool TVORLEXEngine::IsValidLocaleConstant(const std::string& LocaleConstant) const {
  // The constant's name is cut like other names, whereas the numeric ID in IsValidLocale passes
  // unchanged.
  return FEngine->IsValidLocaleConstant(ShortString(LocaleConstant));
}

std::uint32_t TVORLEXEngine::ConvertLocaleConstantToID(const std::string& LocaleConstant) const {
  return FEngine->ConvertLocaleConstantToID(ShortString(LocaleConstant));
}

std::string TVORLEXEngine::ConvertIDToLocaleConstant(std::uint32_t LocaleID) const {
  return FEngine->ConvertIDToLocaleConstant(LocaleID);
}

// The engine fills its own list type, so the names are gathered in a local list first. List loses
// its earlier content only once that has succeeded.
void TVORLEXEngine::GetLocaleNames(TStrings& List) const {
  TEngineStringList Names;
  FEngine->GetLocaleNames(Names);
  CopyInto(Names, List);
}

}  // namespace vorlex
