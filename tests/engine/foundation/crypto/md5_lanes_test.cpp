#include "engine/foundation/crypto/md5_lanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/foundation/crypto/md5_published_vectors.h"

namespace vorlex {
namespace {

// A message the lanes digest, with the storage it points into.
struct TOwnedMessage {
  std::vector<std::uint8_t> Source;
  std::vector<TMD5Piece> Pieces;

  TMD5Message View() const {
    return TMD5Message(Source.data(), Source.size(), Pieces.data(), Pieces.size());
  }
  TMD5Digest Alone() const {
    return MD5Gather(Source.data(), Source.size(), Pieces.data(), Pieces.size());
  }
};

std::vector<TMD5Digest> DigestMany(const std::vector<TOwnedMessage>& Owned) {
  std::vector<TMD5Message> Messages;
  for (const TOwnedMessage& Message : Owned) Messages.push_back(Message.View());
  std::vector<TMD5Digest> Digests(Messages.size());
  MD5GatherMany(Messages.data(), Messages.size(), Digests.data());
  return Digests;
}

// The published vectors, every prefix of the list digested in one call: the
// lanes hold messages of unequal lengths (one block to two), and the counts
// leave one, two or three messages after the full groups.
TEST(MD5LanesTest, PublishedVectorsSideBySide) {
  const auto& Cases = md5vectors::Published;
  constexpr std::size_t Total = std::size(Cases);
  std::vector<TOwnedMessage> Owned;
  for (const auto& Case : Cases) {
    const std::string Text = Case.Text;
    TOwnedMessage Message{{Text.begin(), Text.end()}, {}};
    if (!Text.empty()) Message.Pieces.emplace_back(0, Text.size());
    Owned.push_back(std::move(Message));
  }
  for (std::size_t Count = 1; Count <= Total; ++Count) {
    // The vectors from the last one backward, so that the first group's
    // lanes differ in length too.
    std::vector<TOwnedMessage> Some(Owned.end() - std::ptrdiff_t(Count), Owned.end());
    const std::vector<TMD5Digest> Digests = DigestMany(Some);
    for (std::size_t i = 0; i < Count; ++i) {
      EXPECT_EQ(MD5DigestToString(Digests[i]), Cases[Total - Count + i].Digest)
          << Count << " messages, message " << i;
    }
  }
}

// Every length at a padding or block edge in every layout the gathering
// treats apart (nothing, the whole source, scattered runs crossing block
// edges), then side by side in windows that put each message in every lane
// beside messages of other lengths. The bytes outside the pieces are never
// zero, so that a lane taking any of them would show.
TEST(MD5LanesTest, LengthsAndLayoutsMatchTheSingleDigest) {
  std::mt19937 Random(1216);
  std::vector<TOwnedMessage> Owned;
  for (std::size_t Length : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000}) {
    for (int Layout = 0; Layout < 3; ++Layout) {
      TOwnedMessage Message;
      Message.Source.resize(Length);
      for (std::uint8_t& Byte : Message.Source) Byte = std::uint8_t(Random() | 1);
      if (Layout == 1 && Length > 0) Message.Pieces.emplace_back(0, Length);
      for (std::size_t At = 3; Layout == 2 && At < Length; At += 29) {
        Message.Pieces.emplace_back(At, std::min<std::size_t>(Length - At, 1 + At % 17 + At % 64));
        At += Message.Pieces.back().Length();
      }
      Owned.push_back(std::move(Message));
    }
  }
  for (std::size_t Width : {2, 3, 4, 5, 9}) {
    for (std::size_t First = 0; First + Width <= Owned.size(); ++First) {
      const std::vector<TOwnedMessage> Window(Owned.begin() + std::ptrdiff_t(First),
                                              Owned.begin() + std::ptrdiff_t(First + Width));
      const std::vector<TMD5Digest> Digests = DigestMany(Window);
      for (std::size_t i = 0; i < Width; ++i) {
        ASSERT_EQ(MD5DigestToString(Digests[i]), MD5DigestToString(Window[i].Alone()))
            << "window of " << Width << " from " << First << ", message " << i << " ("
            << Window[i].Source.size() << " bytes in " << Window[i].Pieces.size() << " pieces)";
      }
    }
  }
}

// Many random messages in one call, as a result's rows come: mostly of one
// length and layout (a table's records), some of others.
TEST(MD5LanesTest, RandomMessagesMatchTheSingleDigest) {
  std::mt19937 Random(20261216);
  for (int Round = 0; Round < 50; ++Round) {
    std::vector<TOwnedMessage> Owned(Random() % 40);
    const std::size_t Common = Random() % 200;
    for (TOwnedMessage& Message : Owned) {
      const std::size_t Length = Random() % 3 == 0 ? Random() % 300 : Common;
      Message.Source.resize(Length);
      for (std::uint8_t& Byte : Message.Source) Byte = std::uint8_t(Random() | 0x80);
      for (std::size_t At = Random() % 8; At < Length;) {
        const std::size_t Take = std::min<std::size_t>(Random() % 100, Length - At);
        Message.Pieces.emplace_back(At, Take);
        At += Take + Random() % 30;
      }
    }
    const std::vector<TMD5Digest> Digests = DigestMany(Owned);
    for (std::size_t i = 0; i < Owned.size(); ++i) {
      ASSERT_EQ(MD5DigestToString(Digests[i]), MD5DigestToString(Owned[i].Alone()))
          << "round " << Round << ", message " << i;
    }
  }
}

}  // namespace
}  // namespace vorlex
