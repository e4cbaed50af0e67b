// The wildcard-run test of filter preparation.
#include "engine/expressions/filter/ends_with_wildcard.h"

#include <cstring>

namespace vorlex {

bool EndsWithWildCard(const char* Text, const char* Wildcard, char Escape) {
  if (Text == nullptr || Wildcard == nullptr) return false;
  const char W = Wildcard[0];
  const std::size_t Length = std::strlen(Text);
  if (Length == 0 || W == '\0') return false;
  const std::size_t Last = Length - 1;
  if (Text[0] == W && Escape != W) {
    for (std::size_t K = 0; K < Length; ++K)
      if (Text[K] != W) return false;
    return true;
  }
  const char* First = std::strchr(Text, W);
  if (First == nullptr) return false;
  std::size_t P = static_cast<std::size_t>(First - Text);
  if (P == Last) return Length <= 2 || Text[P - 1] != Escape;
  // Walk over wildcards that are doubled or escaped; the run must reach the
  // end with its last wildcard not escaped.
  while (Text[P + 1] == W || (P >= 2 && Text[P - 1] == Escape)) {
    const char* Next = std::strchr(Text + P + 1, W);
    if (Next == nullptr) return false;
    P = static_cast<std::size_t>(Next - Text);
    if (P == Last) return P >= 2 && Text[P - 1] != Escape;
  }
  return false;
}

}  // namespace vorlex
