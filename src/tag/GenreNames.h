#pragma once

#include <array>
#include <string_view>

namespace vantrel::tag {

inline constexpr int GenreCount = 149;
inline constexpr int GenreUnknown = 148;
// Index is the tag's genre byte.
extern const std::array<std::string_view, GenreCount> GenreNames;

}  // namespace vantrel::tag
