// Figure 2: CPU time per minute of a real-time recording at preset 12
// stereo, through the simulated card and through the sound server, against
// parecord | lame on the same server.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Figures.h"
#include "ProcessCost.h"
#include "QuietEvents.h"
#include "audio/SimulatedSoundCard.h"
#include "audio/pulse/PulseCapture.h"
#include "recording/RecordingControl.h"

namespace vantrel::bench {

namespace {

// The null sink whose monitor is recorded; the private server's default output.
std::string SinkName() {
    const char* sink = std::getenv("VANTREL_BENCH_SINK");
    return sink && *sink ? sink : "vantrel_out";
}

bool HaveServer() {
    const char* server = std::getenv("PULSE_SERVER");
    return server && *server;
}

// Seconds of sound in a 128 kbit/s CBR file: 16000 bytes a second. Counting
// what reached the file is fair to a recorder that buffers or starts late.
double SoundSeconds(const std::string& mp3) {
    std::error_code error;
    const auto size = std::filesystem::file_size(mp3, error);
    return error ? 0 : double(size) / 16000;
}

// CPU per minute of sound that reached the file.
Figure PerMinute(const char* name, const Usage& used, double sound, double wall, const char* note) {
    if (sound <= 0) {
        std::fprintf(stderr, "%s: nothing was recorded\n", name);
        std::exit(1);
    }
    char detail[200];
    std::snprintf(detail, sizeof detail,
                  "%5.1f s of sound in %4.1f s  %5.0f voluntary + %4.0f forced switches/min  %s",
                  sound, wall, used.voluntarySwitches * 60 / sound,
                  used.involuntarySwitches * 60 / sound, note);
    return {name, used.cpuSeconds * 60 / sound, "s cpu/min", detail, {}};
}

Figure Skipped(const char* name) {
    return {name, 0, "skipped", "no PULSE_SERVER (bench/run.sh starts a private server)", {}};
}

// Records for the bench's real-time span and gives this process's usage and
// the seconds of sound in the file.
Usage RecordFor(audio::AudioCapture& capture, int input, double seconds, const std::string& folder,
                double& sound) {
    QuietEvents events;
    recording::RecordingOptions options;
    options.inputIndex = input;
    options.level = 100;
    options.preset = kPreset;
    options.tempFolder = folder;
    recording::RecordingControl control(capture, events);
    const Usage before = SelfUsage();
    if (control.Start(options) != recording::StartResult::Started) {
        std::fprintf(stderr, "the recording did not start\n");
        std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const bool ok = control.Stop().ok && !events.Failed();
    const Usage used = SelfUsage() - before;
    sound = SoundSeconds(control.RecordFileName());
    std::remove(control.RecordFileName().c_str());
    if (!ok) {
        std::fprintf(stderr, "the recording failed\n");
        std::exit(1);
    }
    return used;
}

// blockBytes: the card's block size (0: its 20 ms).
Figure RecordSimulated(Workload& work, const char* name, std::uint32_t blockBytes) {
    audio::SimulatedOptions options;
    if (blockBytes) options.blockBytes = {blockBytes};
    options.inputs = {{"Prepared sound",
                       audio::InputTypeLine,
                       {audio::SignalSpec::Kind::WavFile, 0, 0, 0, 0, work.LoopWav()}}};
    options.pace = audio::SimulatedOptions::Pace::RealTime;
    audio::SimulatedSoundCard card(options);
    card.RecordInit(-1);
    const double seconds = work.options().realTimeSeconds;
    double sound = 0;
    const Usage used = RecordFor(card, 0, seconds, work.Folder(), sound);
    return PerMinute(name, used, sound, seconds,
                     blockBytes ? "(the same in 1 s blocks)" : "(the card's own work included)");
}

// Plays the workload into the sink until stopped; the server mixes it into the monitor.
class Playback {
public:
    explicit Playback(const std::string& wav)
        : pid_(Spawn({"paplay", "--device=" + SinkName(), wav})) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~Playback() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        WaitChild(pid_);
    }

private:
    pid_t pid_;
};

Figures RecordPulse(Workload& work) {
    if (!HaveServer()) return {Skipped("rec-pulse")};
    audio::PulseCapture capture;
    if (!capture.RecordInit(-1)) {
        std::fprintf(stderr, "the sound server did not answer\n");
        std::exit(1);
    }
    const std::string monitor = SinkName() + ".monitor";
    int input = 0;
    while (capture.RecordGetInputName(input) && capture.SourceName(input) != monitor) ++input;
    if (!capture.RecordGetInputName(input)) {
        std::fprintf(stderr, "no source %s\n", monitor.c_str());
        std::exit(1);
    }
    const double seconds = work.options().realTimeSeconds;
    Playback playback(work.Wav());
    double sound = 0;
    const Usage used = RecordFor(capture, input, seconds, work.Folder(), sound);
    capture.RecordFree();
    return {PerMinute("rec-pulse", used, sound, seconds, "(RecordingControl + PulseCapture)")};
}

// parecord --raw | lame -r, both children; parecord is interrupted after the
// span and lame finishes the file. latency: parecord's --latency-msec, or
// empty for its default (large fragments: few wake-ups, a late start).
Figure RecordAnchor(Workload& work, const char* name, const std::string& latency) {
    if (!HaveServer()) return Skipped(name);
    const double seconds = work.options().realTimeSeconds;
    const std::string mp3 = work.Folder() + "/anchor.mp3";
    Playback playback(work.Wav());
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    std::vector<std::string> parecord = {"parecord",       "--device=" + SinkName() + ".monitor",
                                         "--format=s16le", "--rate=44100",
                                         "--channels=2",   "--raw"};
    if (!latency.empty()) parecord.push_back("--latency-msec=" + latency);
    const pid_t record = Spawn(parecord, -1, pipe[1]);
    const pid_t encode =
        Spawn({"lame", "--quiet", "-r", "-s", "44.1", "-b", "128", "-", mp3}, pipe[0], -1);
    ::close(pipe[0]);
    ::close(pipe[1]);
    if (record < 0 || encode < 0) {
        std::fprintf(stderr, "parecord or lame did not start\n");
        std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    ::kill(record, SIGINT);
    Usage used = WaitChild(record);
    used += WaitChild(encode);
    const double sound = SoundSeconds(mp3);
    std::remove(mp3.c_str());
    return PerMinute(name, used, sound, seconds,
                     latency.empty() ? "(parecord | lame, both children)"
                                     : "(the same, parecord --latency-msec=40)");
}

}  // namespace

std::vector<Measurement> RecordingCostMeasurements() {
    return {
        {"rec-simulated", "real-time recording, simulated card, CPU per minute", true,
         [](Workload& work) { return Figures{RecordSimulated(work, "rec-simulated", 0)}; }},
        {"rec-simulated-1s", "the same in 1 s blocks: what small blocks cost", true,
         [](Workload& work) {
             return Figures{RecordSimulated(work, "rec-simulated-1s", kRate * kChannels * 2)};
         }},
        {"rec-pulse", "real-time recording of the sink's monitor, sound server, CPU per minute",
         true, RecordPulse},
        {"rec-anchor", "parecord | lame on the same monitor, CPU per minute", true,
         [](Workload& work) { return Figures{RecordAnchor(work, "rec-anchor", "")}; }},
        {"rec-anchor-40ms", "the same with 40 ms fragments, as small as our blocks", true,
         [](Workload& work) { return Figures{RecordAnchor(work, "rec-anchor-40ms", "40")}; }},
    };
}

}  // namespace vantrel::bench
