/*
 * Keeps the listed inputs with an on flag beside each and settles which one capture records.
 * relist() sorts by the order in which ids were first seen, which outlives clear(), so an input
 * may get another index but keeps its rank among the known ones. Each table method holds the one
 * mutex for its whole body and hands out copies, so an index from one call can be stale by the
 * next.
 */
#include "audio/InputTable.h"

#include <algorithm>
#include <numeric>

namespace vantrel::audio {

std::vector<std::size_t> InputTable::relist(std::vector<Input> found) {
    std::lock_guard lock(mutex_);
    // An id not seen before gets seen_.size(), which sorts it behind every known one.
    const auto place = [this](const Input& input) {
        return std::size_t(std::find(seen_.begin(), seen_.end(), input.id) - seen_.begin());
    };
    std::vector<std::size_t> order(found.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The sort must be stable, as new inputs tie. With seen_ a, b and found c, b, d, a, the order
    // is 3, 1, 0, 2: a, b, c, d.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return place(found[a]) < place(found[b]);
    });
    inputs_.clear();
    for (const std::size_t i : order) {
        Input input = found[i];
        if (place(input) == seen_.size()) seen_.push_back(input.id);
        input.index = int(inputs_.size());
        inputs_.push_back(std::move(input));
    }
    on_.assign(inputs_.size(), false);
    selected_ = -1;
    return order;
}

void InputTable::clear() {
    std::lock_guard lock(mutex_);
    inputs_.clear();
    on_.clear();
    selected_ = -1;
}

std::vector<Input> InputTable::inputs() const {
    std::lock_guard lock(mutex_);
    return inputs_;
}

std::optional<Input> InputTable::at(int index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= int(inputs_.size())) return std::nullopt;
    return inputs_[std::size_t(index)];
}

// Other inputs stay on: after 2 on, 0 on, 0 off, selected_ is -1 and chosen() falls back to 2.
bool InputTable::switchInput(int index, bool on) {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= int(on_.size())) return false;
    on_[std::size_t(index)] = on;
    if (on)
        selected_ = index;
    else if (selected_ == index)
        selected_ = -1;
    return true;
}

bool InputTable::isOn(int index) const {
    std::lock_guard lock(mutex_);
    return index >= 0 && index < int(on_.size()) && on_[std::size_t(index)];
}

int InputTable::chosen() const {
    std::lock_guard lock(mutex_);
    if (selected_ >= 0) return selected_;
    const auto first = std::find(on_.begin(), on_.end(), true);
    return first != on_.end() ? int(first - on_.begin()) : -1;
}

int InputTable::selected() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

int clampLevel(int level) { return std::clamp(level, 0, FullLevel); }

void useOnlyInput(AudioCapture& capture, int index, int level) {
    for (const Input& input : capture.inputs()) capture.setInput(input.index, false);
    capture.setInput(index, true, clampLevel(level));
}

}  // namespace vantrel::audio
