// TSet: a set of the members of a small enumeration (at most 64 members), the
// form of every option and attribute set of the library (field attributes,
// index options, filter and locate options, component state).
#pragma once

#include <cstdint>
#include <initializer_list>

namespace vorlex {

template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Members) {
    for (E M : Members) Include(M);
  }

  constexpr bool Contains(E Member) const { return (Bits & Bit(Member)) != 0; }
  constexpr void Include(E Member) { Bits |= Bit(Member); }
  constexpr void Exclude(E Member) { Bits &= ~Bit(Member); }
  constexpr bool Empty() const { return Bits == 0; }
  constexpr std::uint64_t Mask() const { return Bits; }

  constexpr TSet operator+(TSet Other) const { return FromMask(Bits | Other.Bits); }
  constexpr TSet operator-(TSet Other) const { return FromMask(Bits & ~Other.Bits); }
  constexpr TSet operator*(TSet Other) const { return FromMask(Bits & Other.Bits); }
  constexpr bool operator==(const TSet&) const = default;

  static constexpr TSet FromMask(std::uint64_t Mask) {
    TSet S;
    S.Bits = Mask;
    return S;
  }

 private:
  static constexpr std::uint64_t Bit(E Member) {
    return std::uint64_t{1} << static_cast<unsigned>(Member);
  }
  std::uint64_t Bits = 0;
};

}  // namespace vorlex
