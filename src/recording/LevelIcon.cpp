#include "recording/LevelIcon.h"

namespace vantrel::recording {

namespace {
// Band 0 below 19, then bands of 22 values.
int band(int x) { return x < 19 ? 0 : (x - 19) / 22 + 1; }
}  // namespace

int levelIcon(int left, int right) {
    if (left > 128 || right > 128 || left < 0 || right < 0) return 0;
    return LevelBands * band(left) + band(right);
}

int levelBand(int peak) { return peak > 128 || peak < 0 ? 0 : band(peak); }

}  // namespace vantrel::recording
