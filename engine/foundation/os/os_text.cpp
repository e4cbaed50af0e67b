#include "engine/foundation/os/os_text.h"

#include <cstdint>

namespace vorlex {

namespace {

// Code points of the bytes 0x80-0x9F; the five bytes that Windows-1252 leaves
// undefined keep their C1 control code points so that they survive a round trip.
constexpr std::uint16_t HighControlRange[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::uint32_t CodePointOf(unsigned char Byte) {
  if (Byte >= 0x80 && Byte <= 0x9F) return HighControlRange[Byte - 0x80];
  return Byte;
}

char ByteOf(std::uint32_t CodePoint) {
  if (CodePoint < 0x80 || (CodePoint >= 0xA0 && CodePoint <= 0xFF)) {
    return static_cast<char>(CodePoint);
  }
  for (int I = 0; I < 32; ++I) {
    if (HighControlRange[I] == CodePoint) return static_cast<char>(0x80 + I);
  }
  return '?';
}

void AppendUtf8(std::string& Out, std::uint32_t CodePoint) {
  if (CodePoint < 0x80) {
    Out += static_cast<char>(CodePoint);
  } else if (CodePoint < 0x800) {
    Out += static_cast<char>(0xC0 | (CodePoint >> 6));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else {
    Out += static_cast<char>(0xE0 | (CodePoint >> 12));
    Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  }
}

}  // namespace

std::string OSToNativeText(const std::string& EngineText) {
  std::string Out;
  Out.reserve(EngineText.size());
  for (char C : EngineText) AppendUtf8(Out, CodePointOf(static_cast<unsigned char>(C)));
  return Out;
}

TOSUtf8Step OSUtf8Step(std::string_view Text) {
  const auto Lead = static_cast<unsigned char>(Text[0]);
  if (Lead < 0x80) return {.Length = 1, .CodePoint = Lead, .Valid = true};
  std::size_t Trail = 0;
  std::uint32_t CodePoint = 0;
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Trail = 1;
    CodePoint = Lead & 0x1F;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Trail = 2;
    CodePoint = Lead & 0x0F;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Trail = 3;
    CodePoint = Lead & 0x07;
  } else {
    return {.Length = 1};
  }
  for (std::size_t J = 1; J <= Trail; ++J) {
    if (J >= Text.size() || (static_cast<unsigned char>(Text[J]) & 0xC0) != 0x80)
      return {.Length = J};
    CodePoint = (CodePoint << 6) | (static_cast<unsigned char>(Text[J]) & 0x3F);
  }
  // Overlong forms and surrogates are malformed.
  if ((Trail == 2 && (CodePoint < 0x800 || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF))) ||
      (Trail == 3 && (CodePoint < 0x10000 || CodePoint > 0x10FFFF)))
    return {.Length = Trail + 1};
  return {.Length = Trail + 1, .CodePoint = CodePoint, .Valid = true};
}

std::string OSFromNativeText(const std::string& NativeText) {
  std::string Out;
  Out.reserve(NativeText.size());
  std::string_view Rest = NativeText;
  while (!Rest.empty()) {
    const TOSUtf8Step Step = OSUtf8Step(Rest);
    // One "?" for a character Windows-1252 lacks, and for the bytes of a
    // sequence that forms none.
    Out += Step.Valid ? ByteOf(Step.CodePoint) : '?';
    Rest.remove_prefix(Step.Length);
  }
  return Out;
}

bool OSFromNativeTextWhole(const std::string& NativeText, std::string& EngineText) {
  EngineText = OSFromNativeText(NativeText);
  // Every character that converts comes back the same, a "?" given
  // included; one that became "?" does not.
  return OSToNativeText(EngineText) == NativeText;
}

}  // namespace vorlex
