#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioCapture.h"

namespace vantrel::audio {

// The inputs a backend lists and which of them are switched on, kept the same
// way for every backend. Safe to use from any thread.
class InputTable {
public:
    // Takes the inputs the device offers now, new ones in the order the
    // backend prefers: an input listed before (by id) keeps its place, new
    // ones follow, gone ones leave, and every input is switched off. Returns
    // where each listed input came from: listed[i] is found[order[i]].
    std::vector<std::size_t> relist(std::vector<Input> found);
    // Nothing listed (closed); the places seen so far are kept.
    void clear();

    std::vector<Input> inputs() const;
    std::optional<Input> at(int index) const;
    // On makes the input the chosen one; off only deselects. False past the
    // last input.
    bool switchInput(int index, bool on);
    bool isOn(int index) const;
    // The input capture records: the one switched on last, else the first
    // one switched on, else -1 (the backend's default).
    int chosen() const;
    // The one switched on last, -1 when none.
    int selected() const;

private:
    mutable std::mutex mutex_;
    std::vector<Input> inputs_;
    // Every input listed in this run, in the order first seen.
    std::vector<std::string> seen_;
    std::vector<bool> on_;
    int selected_ = -1;
};

// A level as inputs take it: 0..100.
int clampLevel(int level);

}  // namespace vantrel::audio
