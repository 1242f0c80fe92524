#pragma once

// The program's name and version as the user sees them, and the ranges of
// its two numeric settings. Windows, the settings file and the recording all
// read them from here.

namespace vantrel {

inline constexpr char ProductTitle[] = "Vantrel 2004";
// The project's version from CMake ("2.1").
inline constexpr char ProductVersion[] = VANTREL_VERSION;

// Quality presets, an index into recording::PresetTable.
inline constexpr int PresetFirst = 0;
inline constexpr int PresetLast = 19;

// Input level in percent of the input's full volume.
inline constexpr int LevelMin = 1;
inline constexpr int LevelMax = 100;

}  // namespace vantrel
