// Key ranges of the current index for stretches of first-field values.
#include "engine/cursor/optimizer/key_intervals.h"

#include <algorithm>
#include <cstring>

namespace vorlex {

TKeyIntervals::TKeyIntervals(const TIndexTree& ATree) : Tree(ATree) {
  const std::vector<TKeyFieldInfo>& Fields = Tree.GetKeyFields();
  if (!Fields.empty()) {
    FirstPartLength = static_cast<std::uint16_t>(
        std::min<int>(1 + Fields.front().IndexedSize, Tree.GetKeyLength()));
    FirstDescending = Fields.front().Descending;
  }
}

std::vector<char> TKeyIntervals::Key(const char* Part, TRest Rest) const {
  const std::uint16_t Length = Tree.GetKeyLength();
  // Exactly the index's key (never empty, so that its data is a real
  // place): every reader of a range key takes the key length's bytes and no
  // more, and a statement run once per row builds its ranges each time.
  std::vector<char> Result(std::max<std::size_t>({Length, FirstPartLength, 1}));
  std::memcpy(Result.data(), Part, FirstPartLength);
  // Later fields: the lowest bytes of their direction for a low end (0 when
  // ascending, where NULL keys with zeroed data come first; 0xFF when
  // descending), the highest for a high end; the record-ID suffix ascends.
  std::uint16_t At = FirstPartLength;
  const std::vector<TKeyFieldInfo>& Fields = Tree.GetKeyFields();
  for (std::size_t i = 1; i < Fields.size() && At < Length; ++i) {
    const bool High = (Rest == TRest::High) != Fields[i].Descending;
    const auto Count =
        static_cast<std::uint16_t>(std::min<int>(1 + Fields[i].IndexedSize, Length - At));
    std::memset(Result.data() + At, High ? 0xFF : 0x00, Count);
    At = static_cast<std::uint16_t>(At + Count);
  }
  if (At < Length) std::memset(Result.data() + At, Rest == TRest::High ? 0xFF : 0x00, Length - At);
  return Result;
}

std::vector<char> TKeyIntervals::Key(const std::vector<char>& Part, TRest Rest) const {
  return Key(Part.data(), Rest);
}

std::vector<char> TKeyIntervals::FillPart(std::uint8_t HasValue, std::uint8_t Data) const {
  std::vector<char> Part(FirstPartLength, static_cast<char>(Data));
  if (!Part.empty()) Part[0] = static_cast<char>(HasValue);
  return Part;
}

std::vector<char> TKeyIntervals::LowestPart() const {
  // Ascending: the NULL part itself; descending: a has-value byte no key
  // holds, which the inverted order puts first.
  return FirstDescending ? FillPart(0xFF, 0xFF) : FillPart(0, 0);
}

std::vector<char> TKeyIntervals::HighestPart() const {
  return FirstDescending ? FillPart(0, 0) : FillPart(0xFF, 0xFF);
}

TKeyInterval TKeyIntervals::Equal(const char* Part) const {
  return {Key(Part, TRest::Low), Key(Part, TRest::High)};
}

TKeyInterval TKeyIntervals::Between(const char* LowPart, const char* HighPart) const {
  if (FirstDescending) return {Key(HighPart, TRest::Low), Key(LowPart, TRest::High)};
  return {Key(LowPart, TRest::Low), Key(HighPart, TRest::High)};
}

TKeyInterval TKeyIntervals::AtLeast(const char* Part) const {
  if (FirstDescending) return {Key(LowestPart(), TRest::Low), Key(Part, TRest::High)};
  return {Key(Part, TRest::Low), Key(HighestPart(), TRest::High)};
}

TKeyInterval TKeyIntervals::AtMost(const char* Part) const {
  if (FirstDescending) return {Key(Part, TRest::Low), Key(SeparatorPart(), TRest::High)};
  return {Key(SeparatorPart(), TRest::Low), Key(Part, TRest::High)};
}

TKeyInterval TKeyIntervals::Nulls() const {
  const std::vector<char> Null = FillPart(0, 0);
  return {Key(Null, TRest::Low), Key(Null, TRest::High)};
}

TKeyInterval TKeyIntervals::All() const {
  return {Key(LowestPart(), TRest::Low), Key(HighestPart(), TRest::High)};
}

}  // namespace vorlex
