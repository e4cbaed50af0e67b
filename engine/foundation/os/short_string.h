// Short strings: engine-internal names, paths and error contexts hold at most
// 255 characters; longer input is cut to that length.
#pragma once

#include <cstddef>
#include <string>

namespace vorlex {

inline constexpr std::size_t MaxShortStringLength = 255;

// Text cut to MaxShortStringLength characters.
inline std::string ShortString(const std::string& Text) {
  return Text.size() > MaxShortStringLength ? Text.substr(0, MaxShortStringLength) : Text;
}

}  // namespace vorlex
