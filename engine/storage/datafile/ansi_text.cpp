/*
 * Folds, compares and trims field-name bytes by fixed rules, independent of the process locale.
 * The comparison is built on the single-character fold, so both agree on what counts as the same
 * letter.
 */
#include "engine/storage/datafile/ansi_text.h"

#include "engine/foundation/strings/char_classes.h"

namespace vorlex {

unsigned char UpperAnsiChar(unsigned char C) {
  if (C >= 'a' && C <= 'z') return static_cast<unsigned char>(C - 32);
  if (C == 0x9A || C == 0x9C || C == 0x9E) return static_cast<unsigned char>(C - 16);
  if (C == 0xFF) return 0x9F;
  // 0xF7 is the division sign, which has no capital; 0xE9 becomes 0xC9.
  if (C >= 0xE0 && C <= 0xFE && C != 0xF7) return static_cast<unsigned char>(C - 32);
  return C;
}

bool SameTextIgnoringCase(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (UpperAnsiChar(static_cast<unsigned char>(A[i])) !=
        UpperAnsiChar(static_cast<unsigned char>(B[i])))
      return false;
  return true;
}

std::string TrimBlanks(const std::string& Text) {
  const auto First = Text.find_first_not_of(' ');
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(' ') - First + 1);
}

bool IsFieldNameStart(unsigned char C) {
  return IsAlpha(static_cast<char>(C));
}

}  // namespace vorlex
