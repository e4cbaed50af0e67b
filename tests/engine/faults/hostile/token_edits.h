// Seeded edits of a text's tokens for the mutation tests: a token dropped,
// doubled, swapped with another or replaced by one drawn from a pool of
// the corpus's tokens, and, where asked, random bytes glued to a token.
// One seed replays the same edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vorlex::hostile {

// Which edits a mutation may draw.
enum class TTokenEditKinds { TokensOnly, TokensAndBytes };

class TTokenEdits {
 public:
  TTokenEdits(std::vector<std::string> Tokens, std::uint32_t Seed)
      : Pool(std::move(Tokens)), Random(Seed) {}

  // A number drawn below Below (which is above 0).
  std::size_t Draw(std::size_t Below) {
    return std::uniform_int_distribution<std::size_t>(0, Below - 1)(Random);
  }

  // Applies one to three edits to Words.
  void Edit(std::vector<std::string>& Words, TTokenEditKinds Kinds) {
    const std::size_t KindCount = Kinds == TTokenEditKinds::TokensAndBytes ? 5 : 4;
    for (std::size_t Done = 0, Edits = 1 + Draw(3); Done < Edits && !Words.empty(); ++Done) {
      const std::size_t At = Draw(Words.size());
      switch (Draw(KindCount)) {
        case 0:
          Words.erase(Words.begin() + static_cast<std::ptrdiff_t>(At));
          break;
        case 1:
          Words.insert(Words.begin() + static_cast<std::ptrdiff_t>(At), Words[At]);
          break;
        case 2:
          std::swap(Words[At], Words[Draw(Words.size())]);
          break;
        case 3:
          Words[At] = Pool[Draw(Pool.size())];
          break;
        default: {
          std::string Bytes(1 + Draw(6), '\0');
          for (char& C : Bytes) C = static_cast<char>(1 + Draw(255));
          Words[At] += Bytes;
          break;
        }
      }
    }
  }

 private:
  std::vector<std::string> Pool;
  std::mt19937 Random;
};

}  // namespace vorlex::hostile
