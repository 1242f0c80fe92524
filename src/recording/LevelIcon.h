#pragma once

namespace vantrel::recording {

inline constexpr int IconIdle = 36;
inline constexpr int IconSaving = 37;
inline constexpr int IconCount = 38;
// Each channel's bar shows one of this many bands, 0 (none lit) to 5.
inline constexpr int LevelBands = 6;

// Tray icon index 0..35 for the two peaks (0..128 each).
int levelIcon(int left, int right);
// The band 0..5 of one peak (0..128); 0 out of range.
int levelBand(int peak);

}  // namespace vantrel::recording
