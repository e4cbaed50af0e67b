#include "engine/foundation/crypto/md5_lanes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/foundation/crypto/md5_blocks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlex {

#if defined(__SSE2__)

namespace {

using md5blocks::kSine;
using TLaneWord = __m128i;  // one 32-bit word of each of the four lanes

// The blocks of one message in order, each read straight from the source
// when one piece covers it, else put together in the lane's own scratch.
class TLaneBlocks {
 public:
  // Holds nothing until Start: a group's idle lanes cost nothing.
  TLaneBlocks() {}
  TLaneBlocks(const TLaneBlocks&) = delete;
  TLaneBlocks& operator=(const TLaneBlocks&) = delete;

  void Start(const TMD5Message& Message) {
    FSource = static_cast<const std::uint8_t*>(Message.Source());
    FLength = Message.Length();
    FPieces = Message.Pieces();
    FPieceCount = Message.PieceCount();
    FBlocks = FLength / 64 + md5blocks::LastBlockCount(FLength % 64);
    FStart = 0;
    FPiece = 0;
    FEnded = false;
  }
  // The blocks the message takes, its padding and length included.
  std::size_t Blocks() const { return FBlocks; }
  // The next of the message's blocks (REQUIRES: fewer than Blocks() taken).
  // It stays valid until the next call.
  const std::uint8_t* Next() {
    if (FEnded) return FScratch + 64;  // the second of two last blocks
    if (FLength - FStart >= 64) {
      const std::size_t Start = FStart;
      FStart += 64;
      if (FPiece < FPieceCount && FPieces[FPiece].Offset() <= Start &&
          FPieces[FPiece].End() >= FStart) {
        if (FPieces[FPiece].End() == FStart) ++FPiece;
        return FSource + Start;
      }
      std::memset(FScratch, 0, 64);
      md5blocks::GatherBlock(FScratch, FSource, Start, FStart, FPieces, FPieceCount, FPiece);
      return FScratch;
    }
    const std::size_t Rest = FLength - FStart;
    md5blocks::ClearLastBlocks(FScratch, Rest);
    md5blocks::GatherBlock(FScratch, FSource, FStart, FLength, FPieces, FPieceCount, FPiece);
    md5blocks::PadLastBlocks(FScratch, Rest, FLength);
    FEnded = true;
    return FScratch;
  }

 private:
  const std::uint8_t* FSource;
  std::size_t FLength;
  const TMD5Piece* FPieces;
  std::size_t FPieceCount;
  std::size_t FBlocks;
  // The message's first byte not yet in a block, and the first piece that
  // may still reach past it.
  std::size_t FStart;
  std::size_t FPiece;
  // Whether the last blocks are built (and the first of them taken).
  bool FEnded;
  alignas(16) std::uint8_t FScratch[128];
};

// The four rounds' mixing functions, lane by lane, as in the single digest.
inline TLaneWord F(TLaneWord B, TLaneWord C, TLaneWord D) {
  return _mm_xor_si128(D, _mm_and_si128(B, _mm_xor_si128(C, D)));
}
inline TLaneWord G(TLaneWord B, TLaneWord C, TLaneWord D) {
  return _mm_or_si128(_mm_and_si128(D, B), _mm_andnot_si128(D, C));
}
inline TLaneWord H(TLaneWord B, TLaneWord C, TLaneWord D) {
  return _mm_xor_si128(_mm_xor_si128(B, C), D);
}
inline TLaneWord I(TLaneWord B, TLaneWord C, TLaneWord D) {
  return _mm_xor_si128(C, _mm_or_si128(B, _mm_xor_si128(D, _mm_set1_epi32(-1))));
}

// Step Step's shift and the word of the block it adds.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr int WordOfStep(int Step) {
  switch (Step / 16) {
    case 0:
      return Step;
    case 1:
      return (1 + 5 * Step) % 16;
    case 2:
      return (5 + 3 * Step) % 16;
    default:
      return (7 * Step) % 16;
  }
}

// One step in every lane of Vectors vectors. State[v] holds A, B, C, D of
// vector v; step Step changes A, D, C, B in turn, each from the three after
// it. The vectors' chains do not depend on each other, so the processor
// runs their steps side by side while each waits on its own.
template <int Step, int Vectors>
[[gnu::always_inline]] inline void LaneStep(TLaneWord (&State)[Vectors][4],
                                            const TLaneWord (&Words)[Vectors][16]) {
  constexpr int Target = (4 - Step % 4) % 4;
  constexpr int Shift = kShift[Step / 16][Step % 4];
  const TLaneWord Sine = _mm_set1_epi32(static_cast<int>(kSine[Step]));
#pragma GCC unroll 4
  for (int v = 0; v < Vectors; ++v) {
    TLaneWord& A = State[v][Target];
    const TLaneWord B = State[v][(Target + 1) % 4];
    const TLaneWord C = State[v][(Target + 2) % 4];
    const TLaneWord D = State[v][(Target + 3) % 4];
    TLaneWord Mix;
    if constexpr (Step < 16) {
      Mix = F(B, C, D);
    } else if constexpr (Step < 32) {
      Mix = G(B, C, D);
    } else if constexpr (Step < 48) {
      Mix = H(B, C, D);
    } else {
      Mix = I(B, C, D);
    }
    // The sum that does not wait for the previous step comes first.
    const TLaneWord Sum =
        _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(A, Words[v][WordOfStep(Step)]), Sine), Mix);
    A = _mm_add_epi32(B, _mm_or_si128(_mm_slli_epi32(Sum, Shift), _mm_srli_epi32(Sum, 32 - Shift)));
  }
}

template <int Vectors, int... Steps>
[[gnu::always_inline]] inline void LaneSteps(TLaneWord (&State)[Vectors][4],
                                             const TLaneWord (&Words)[Vectors][16],
                                             std::integer_sequence<int, Steps...>) {
  (LaneStep<Steps>(State, Words), ...);
}

// Four 4-word rows become four columns: Out[k] holds word k of each row.
inline void Transpose(TLaneWord R0, TLaneWord R1, TLaneWord R2, TLaneWord R3, TLaneWord* Out) {
  const TLaneWord T0 = _mm_unpacklo_epi32(R0, R1);
  const TLaneWord T1 = _mm_unpacklo_epi32(R2, R3);
  const TLaneWord T2 = _mm_unpackhi_epi32(R0, R1);
  const TLaneWord T3 = _mm_unpackhi_epi32(R2, R3);
  Out[0] = _mm_unpacklo_epi64(T0, T1);
  Out[1] = _mm_unpackhi_epi64(T0, T1);
  Out[2] = _mm_unpacklo_epi64(T2, T3);
  Out[3] = _mm_unpackhi_epi64(T2, T3);
}

// Counts one block of each lane of Vectors vectors into State (the words
// are little-endian, as the processor's own). Blocks[4 * v + k] is the block
// of lane k of vector v.
template <int Vectors>
void TransformLanes(TLaneWord (&State)[Vectors][4], const std::uint8_t* const* Blocks) {
  TLaneWord Words[Vectors][16];
  for (int v = 0; v < Vectors; ++v) {
    const std::uint8_t* const* Rows = Blocks + 4 * v;
    for (int Quarter = 0; Quarter < 4; ++Quarter) {
      const auto Row = [&](int Lane) {
        return _mm_loadu_si128(reinterpret_cast<const TLaneWord*>(Rows[Lane] + 16 * Quarter));
      };
      Transpose(Row(0), Row(1), Row(2), Row(3), Words[v] + 4 * Quarter);
    }
  }
  TLaneWord Work[Vectors][4];
  for (int v = 0; v < Vectors; ++v) {
    for (int i = 0; i < 4; ++i) Work[v][i] = State[v][i];
  }
  LaneSteps(Work, Words, std::make_integer_sequence<int, 64>{});
  for (int v = 0; v < Vectors; ++v) {
    for (int i = 0; i < 4; ++i) State[v][i] = _mm_add_epi32(State[v][i], Work[v][i]);
  }
}

// The digests of Count messages (1 to 4 * Vectors), side by side.
template <int Vectors>
void GatherLanes(const TMD5Message* Messages, std::size_t Count, TMD5Digest* Digests) {
  constexpr std::size_t Lanes = 4 * Vectors;
  alignas(16) static constexpr std::uint8_t kIdle[64] = {};
  TLaneBlocks Blocks[Lanes];
  std::size_t Most = 0;
  for (std::size_t Lane = 0; Lane < Count; ++Lane) {
    Blocks[Lane].Start(Messages[Lane]);
    Most = std::max(Most, Blocks[Lane].Blocks());
  }
  TLaneWord State[Vectors][4];
  for (int v = 0; v < Vectors; ++v) {
    for (int i = 0; i < 4; ++i) {
      State[v][i] = _mm_set1_epi32(static_cast<int>(md5blocks::kInitialState[i]));
    }
  }
  for (std::size_t Block = 0; Block < Most; ++Block) {
    // A lane past its message's end, or without one, counts zeros that no
    // digest takes.
    const std::uint8_t* Next[Lanes];
    bool Ends = false;
    for (std::size_t Lane = 0; Lane < Lanes; ++Lane) {
      const bool Taking = Lane < Count && Block < Blocks[Lane].Blocks();
      Next[Lane] = Taking ? Blocks[Lane].Next() : kIdle;
      Ends = Ends || (Taking && Block + 1 == Blocks[Lane].Blocks());
    }
    TransformLanes<Vectors>(State, Next);
    if (!Ends) continue;
    // Lane by lane, its four state words are its digest's bytes.
    for (int v = 0; v < Vectors; ++v) {
      TLaneWord ByLane[4];
      Transpose(State[v][0], State[v][1], State[v][2], State[v][3], ByLane);
      for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t Lane = 4 * v + k;
        if (Lane < Count && Block + 1 == Blocks[Lane].Blocks()) {
          _mm_storeu_si128(reinterpret_cast<TLaneWord*>(Digests[Lane].data()), ByLane[k]);
        }
      }
    }
  }
}

}  // namespace

void MD5GatherMany(const TMD5Message* Messages, std::size_t Count, TMD5Digest* Digests) {
  // Two vectors at a time while five or more messages remain, one for two
  // to four.
  while (Count >= 2) {
    const std::size_t Group = std::min(Count, MD5Lanes);
    if (Group > 4) {
      GatherLanes<2>(Messages, Group, Digests);
    } else {
      GatherLanes<1>(Messages, Group, Digests);
    }
    Messages += Group;
    Digests += Group;
    Count -= Group;
  }
  // A message alone goes faster by itself than in a vector with idle lanes.
  if (Count == 1) {
    *Digests = MD5Gather(Messages->Source(), Messages->Length(), Messages->Pieces(),
                         Messages->PieceCount());
  }
}

#else

// Without the vector lanes the messages are digested one by one.
void MD5GatherMany(const TMD5Message* Messages, std::size_t Count, TMD5Digest* Digests) {
  for (std::size_t i = 0; i < Count; ++i) {
    Digests[i] = MD5Gather(Messages[i].Source(), Messages[i].Length(), Messages[i].Pieces(),
                           Messages[i].PieceCount());
  }
}

#endif

}  // namespace vorlex
