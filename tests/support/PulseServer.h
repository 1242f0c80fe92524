#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::test {

// A private PulseAudio server for one test (tests/tools/pulse-server.sh), or
// PipeWire's PulseAudio service when VANTREL_SOUND_SERVER is "pipewire"
// (pipewire-server.sh): sinks "vantrel_out" (default) and
// "vantrel_mic_feed", sources "vantrel_mic" (default, a microphone fed by
// vantrel_mic_feed) and "vantrel_tone" (a steady 997 Hz sine), all at
// 48000 Hz. start() points this process's clients at it through PULSE_SERVER.
class PulseServer {
public:
    PulseServer() = default;
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool start();
    // Stops the tones and the server.
    void stop();
    // The server dies at once, as when it crashes.
    void kill();
    // Stops the server and starts it again on the same socket, as an update
    // or a restart of the user's sound service does.
    bool restart();
    // Sends the server a signal (SIGSTOP and SIGCONT to freeze it for a while).
    void signal(int number);

    const std::string& dir() const { return dir_; }
    std::string address() const { return "unix:" + dir_ + "/native"; }

    // pactl against this server; its standard output goes to *out.
    bool pactl(const std::vector<std::string>& args, std::string* out = nullptr) const;

    // Plays a sine (amplitude as a fraction of full scale) into a sink, in
    // the background, until stopTones or the tone's end. The sink's monitor
    // delivers in bursts: never take arrival for elapsed time.
    bool playTone(const std::string& sink, double frequency, double amplitude,
                  double seconds = 60.0, std::uint32_t sampleRate = 48000, int channels = 2);
    void stopTones();

    // Unloads the module that made a source, as when a device is unplugged.
    bool removeSource(const std::string& source) const;

private:
    std::string dir_;
    std::vector<pid_t> players_;
};

// Whether this run is on PipeWire's PulseAudio service
// (VANTREL_SOUND_SERVER=pipewire) rather than on PulseAudio.
bool onPipeWire();

// Runs a program to its end; its standard output goes to *out. True when it
// exited with 0.
bool runProgram(const std::vector<std::string>& args, std::string* out = nullptr);

}  // namespace vantrel::test

// Skips the test in the PipeWire run, saying why: the reason stays beside the
// test it excludes.
#define VANTREL_SKIP_ON_PIPEWIRE(why) \
    if (::vantrel::test::onPipeWire()) GTEST_SKIP() << (why)
