/*
 * Sets levels on sources by name and later puts back the volumes that were there. The first set()
 * on a source sends a query ahead of the change, and the answer fills its entry in saved_.
 * restore() moves the entries to restoring_ and queries each source again; the answer writes the
 * old volume only if the current one still matches ours. pending_ counts the outstanding restore
 * requests, and each one that ends wakes the waiters.
 */
#include "audio/pulse/SourceVolumes.h"

#include <algorithm>

#include "audio/pulse/ServerConnection.h"

namespace vantrel::audio {

namespace {

// A volume read back may differ from the one set by rounding.
constexpr pa_volume_t VolumeSlack = PA_VOLUME_NORM / 1000;

// PA_VOLUME_NORM is 65536, so the slack is 65: 32768 and 32800 match, 32768 and 32900 do not.
// Volumes are unsigned, so the smaller is taken from the larger.
bool sameVolume(const pa_cvolume& a, const pa_cvolume& b) {
    if (a.channels != b.channels) return false;
    for (std::uint8_t c = 0; c < a.channels; ++c)
        if (std::max(a.values[c], b.values[c]) - std::min(a.values[c], b.values[c]) > VolumeSlack)
            return false;
    return true;
}

}  // namespace

void SourceVolumes::set(const std::string& source, std::uint8_t channels, int level) {
    pa_cvolume volume;
    // PulseAudio volumes are cubic: level 50 is amplitude 0.5, which becomes about 79% of
    // PA_VOLUME_NORM.
    pa_cvolume_set(&volume, channels, pa_sw_volume_from_linear(level / 100.0));
    // A restore still under way could otherwise overwrite the new level, or the query below could
    // take our old level for the user's.
    waitRestores();
    pa_context* context = connection_.context();
    auto [saved, fresh] = saved_.try_emplace(source);
    saved->second.ours = volume;
    if (fresh) {
        pa_operation* op = pa_context_get_source_info_by_name(
            context, source.c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                auto* self = static_cast<SourceVolumes*>(userdata);
                if (eol || !info || !info->name) return;
                const auto it = self->saved_.find(info->name);
                // The entry may have left saved_ through restore() or forget() before the answer
                // came.
                if (it == self->saved_.end() || it->second.known) return;
                it->second.user = info->volume;
                it->second.known = true;
            },
            this);
        if (op) pa_operation_unref(op);
    }
    // The server applies requests in order, so a capture started after
    // this already hears the new level; no need to wait for the answer.
    if (pa_operation* op = pa_context_set_source_volume_by_name(context, source.c_str(), &volume,
                                                                nullptr, nullptr))
        pa_operation_unref(op);
}

void SourceVolumes::restore(bool wait) {
    std::map<std::string, Saved> saved;
    // Emptied even when disconnected, so the next set() on a source asks for its volume afresh.
    saved.swap(saved_);
    if (!connection_.connected()) return;
    for (auto& [name, volume] : saved) {
        // Without an answer there is no user volume to write back.
        if (!volume.known) continue;
        pa_operation* op = pa_context_get_source_info_by_name(connection_.context(), name.c_str(),
                                                              &SourceVolumes::restoreAnswer, this);
        if (!op) continue;
        pa_operation_unref(op);
        ++pending_;
        restoring_[name] = volume;
    }
    if (wait) waitRestores();
}

void SourceVolumes::forget() {
    saved_.clear();
    restoring_.clear();
    pending_ = 0;
}

void SourceVolumes::waitRestores() {
    // A lost connection ends the wait too, since no more answers will come.
    if (pending_ > 0)
        connection_.waitFor([this] { return pending_ == 0 || !connection_.connected(); });
}

void SourceVolumes::restoreDone() {
    // Later answers still look up their source in restoring_, so it is cleared only after the last
    // one.
    if (--pending_ == 0) restoring_.clear();
    connection_.signal();
}

void SourceVolumes::restoreAnswer(pa_context* c, const pa_source_info* info, int eol,
                                  void* userdata) {
    auto* self = static_cast<SourceVolumes*>(userdata);
    if (!eol && info && info->name) {
        const auto it = self->restoring_.find(info->name);
        if (it == self->restoring_.end() || !sameVolume(info->volume, it->second.ours)) return;
        // Counted before the query's closing call arrives, so pending_ cannot reach 0 with the
        // write outstanding. For one source it goes 1 for the query, 2 with the write, 1 at the
        // end of the query and 0 when the write is acknowledged.
        ++self->pending_;
        pa_operation* op = pa_context_set_source_volume_by_name(
            c, info->name, &it->second.user,
            [](pa_context*, int, void* userdata) {
                static_cast<SourceVolumes*>(userdata)->restoreDone();
            },
            self);
        if (op)
            pa_operation_unref(op);
        else
            --self->pending_;
        return;
    }
    // Reached at the end of the query or on its failure, which settles the query's own count.
    self->restoreDone();
}

}  // namespace vantrel::audio
