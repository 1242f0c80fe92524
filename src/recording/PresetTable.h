/*
 * Fixed sample rate and bitrate pairs, each picked by its position in the table.
 */
#pragma once

#include <array>
#include <cstdint>

#include "Product.h"

namespace vantrel::recording {

struct Preset {
    std::uint32_t sampleRate;  // Hz
    std::uint32_t bitrate;     // kbps
};

// Valid indexes are 0 to PresetLast; a surplus row fails to compile, but a missing one silently
// becomes {0, 0}.
inline constexpr std::array<Preset, PresetLast + 1> PresetTable{{
    {8000, 8},    {8000, 24},   {8000, 32},   {11025, 40},  {11025, 64},
    {16000, 64},  {16000, 96},  {22050, 64},  {22050, 96},  {32000, 96},
    {32000, 128}, {32000, 192}, {44100, 128}, {44100, 160}, {44100, 224},
    {44100, 320}, {48000, 128}, {48000, 160}, {48000, 224}, {48000, 320},
}};

}  // namespace vantrel::recording
