// Small operations on engine texts of any length: padding, cutting, searching,
// splitting, quoting and the origin "table.field" parts. Positions count from
// 1; every result is a new string.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// The character added on the left (right) until the text has Length
// characters; a text already as long is returned unchanged.
std::string PadLeft(const std::string& Text, std::int32_t Length, char Character);
std::string PadRight(const std::string& Text, std::int32_t Length, char Character);
// The text Count times (empty for Count 0 or less).
std::string Replicate(const std::string& Text, std::int32_t Count);
// The first (last) Count characters.
std::string GetLeft(const std::string& Text, std::int32_t Count);
std::string GetRight(const std::string& Text, std::int32_t Count);
// Count characters from position Start (fewer at the end of the text).
std::string Substr(const std::string& Text, std::int32_t Start, std::int32_t Count);
// Position of the first (last) occurrence of SearchFor in Text, 0 when absent.
std::int32_t At(const std::string& SearchFor, const std::string& Text);
std::int32_t Rat(const std::string& SearchFor, const std::string& Text);
// The part before the first Separator; Text keeps what follows it. Without a
// separator the part is the whole text and Text becomes empty.
std::string Extract(std::string& Text, const std::string& Separator);
// The part after the last Separator; Text keeps what precedes it.
std::string RightExtract(std::string& Text, const std::string& Separator);
// Every carriage return and line feed removed.
std::string StripCRLFs(const std::string& Text);
// Every double and single quote removed.
std::string StripQuotes(const std::string& Text);
// Every occurrence of Quote doubled, when Quote is '"' or '\''.
std::string ExpandQuotes(char Quote, const std::string& Text);
// Every doubled Quote made single; with a character other than the two quotes
// both kinds are made single.
std::string ConvertQuotes(char Quote, const std::string& Text);
// The text as a quoted literal: 'text' with "'" doubled and every character
// below 32 written as '+#code+'.
std::string ConvertToLiteral(const std::string& Text);
// The part before (after) the first "." of "table.field"; empty without one.
std::string ParseOriginTable(const std::string& Origin);
std::string ParseOriginField(const std::string& Origin);

}  // namespace vorlex
