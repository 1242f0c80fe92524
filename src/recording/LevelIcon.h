#pragma once

namespace vantrel::recording {

inline constexpr int IconIdle = 36;
inline constexpr int IconSaving = 37;
inline constexpr int IconCount = 38;

// Tray icon index 0..35 for the two peaks (0..128 each).
int levelIcon(int left, int right);

}  // namespace vantrel::recording
