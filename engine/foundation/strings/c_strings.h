// Operations on NUL-terminated engine texts, changed in place or written into
// a caller's buffer that has room for the result. Positions count from 1.
#pragma once

#include <cstdint>

namespace vorlex {

// Remove every leading, every trailing, or both, occurrences of Character.
void TrimString(char* Text, char Character);
void LeftTrimString(char* Text, char Character);
void RightTrimString(char* Text, char Character);
// The first (last) N characters of Source into Target; the whole text when N
// exceeds its length.
void LeftString(const char* Source, std::int32_t N, char* Target);
void RightString(const char* Source, std::int32_t N, char* Target);
// Source N times into Target (once when N is 1 or less).
void RepeatString(const char* Source, std::int32_t N, char* Target);
// Position of the first occurrence, 0 when absent or SearchFor is empty.
std::int32_t PosString(const char* SearchFor, const char* Text);
// Occurrences counted left to right without overlap (0 for an empty SearchFor).
std::int32_t OccursString(const char* SearchFor, const char* Text);
// Length of Text after ReplaceString.
std::int32_t CalculateReplaceSize(const char* SearchFor, const char* Replacement, const char* Text);
// Every occurrence replaced, left to right without overlap, into Target
// (CalculateReplaceSize + 1 bytes). An empty SearchFor copies the text.
void ReplaceString(const char* SearchFor, const char* Replacement, const char* Text, char* Target);

}  // namespace vorlex
