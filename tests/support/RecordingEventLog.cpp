/*
 * Stores events under a mutex and wakes waiting tests as they arrive. Readers get copies, so they
 * can examine a list while other threads go on adding to it.
 */
#include "support/RecordingEventLog.h"

#include <algorithm>

namespace vantrel::test {

std::vector<RecordingEventLog::Event> RecordingEventLog::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<RecordingEventLog::Event> RecordingEventLog::events(Kind kind, std::uint64_t id) const {
    std::vector<Event> found;
    // Goes through the copying overload, which takes the lock itself; holding the mutex here as
    // well would deadlock.
    for (const Event& e : events())
        if (e.kind == kind && e.id == id) found.push_back(e);
    return found;
}

bool RecordingEventLog::waitFor(Kind kind, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so an event that arrived earlier counts too,
    // whatever its id.
    return changed_.wait_for(lock, limit, [&] {
        return std::any_of(events_.begin(), events_.end(),
                           [kind](const Event& e) { return e.kind == kind; });
    });
}

void RecordingEventLog::add(const Event& event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    changed_.notify_all();
}

}  // namespace vantrel::test
