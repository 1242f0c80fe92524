#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <map>
#include <string>

namespace vantrel::audio {

class ServerConnection;

// The levels we set on sources, and the user's volumes they replaced, put back
// when we are done. Every call with the loop's lock held (or on its thread).
class SourceVolumes {
public:
    explicit SourceVolumes(ServerConnection& connection) : connection_(connection) {}

    // Sets the source's volume to level (0..100, linear in amplitude). Before
    // our first level on a source, asks for the user's volume; the answer
    // comes before that of any later request.
    void set(const std::string& source, std::uint8_t channels, int level);
    // Puts the user's volume back on every source we set one on, unless it
    // was changed elsewhere meanwhile. With wait (not on the loop thread),
    // returns once the server has done it.
    void restore(bool wait);
    // The connection is gone: nothing left to put back.
    void forget();

private:
    // A source's volume before we set it, and the one we set last.
    struct Saved {
        bool known = false;  // the server has told us the user's volume
        pa_cvolume user{};
        pa_cvolume ours{};
    };

    void waitRestores();
    void restoreDone();
    static void restoreAnswer(pa_context* c, const pa_source_info* info, int eol, void* userdata);

    ServerConnection& connection_;
    std::map<std::string, Saved> saved_;
    std::map<std::string, Saved> restoring_;
    int pending_ = 0;  // requests of a restore still unanswered
};

}  // namespace vantrel::audio
