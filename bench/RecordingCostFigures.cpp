// Figure 2: CPU time per minute of a real-time recording at preset 12
// stereo, through the simulated card and through the sound server, against
// parecord | lame on the same server.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "Figures.h"
#include "ProcessCost.h"
#include "QuietEvents.h"
#include "audio/DefaultInput.h"
#include "audio/SimulatedSoundCard.h"
#include "audio/pulse/PulseCapture.h"
#include "recording/RecordingControl.h"
#include "support/CaptureTap.h"
#include "support/Mp3Encode.h"
#include "support/WavFile.h"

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
    options.quality = kPreset;
    options.tempFolder = folder;
    recording::RecordingControl control(capture, events);
    const Usage before = SelfUsage();
    if (control.start(options) != recording::StartResult::Started) {
        std::fprintf(stderr, "the recording did not start\n");
        std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const bool ok = control.stop().ok && !events.Failed();
    const Usage used = SelfUsage() - before;
    sound = SoundSeconds(control.recordFileName());
    std::remove(control.recordFileName().c_str());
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
                       audio::InputType::Line,
                       {audio::SignalSpec::Kind::WavFile, 0, 0, 0, 0, work.LoopWav()}}};
    options.pace = audio::SimulatedOptions::Pace::RealTime;
    audio::SimulatedSoundCard card(options);
    card.open();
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
    if (!capture.open()) {
        std::fprintf(stderr, "the sound server did not answer\n");
        std::exit(1);
    }
    const std::string monitor = SinkName() + ".monitor";
    const int input = audio::findInputById(capture.inputs(), monitor);
    if (input < 0) {
        std::fprintf(stderr, "no source %s\n", monitor.c_str());
        std::exit(1);
    }
    const double seconds = work.options().realTimeSeconds;
    Playback playback(work.Wav());
    double sound = 0;
    const Usage used = RecordFor(capture, input, seconds, work.Folder(), sound);
    capture.close();
    return {PerMinute("rec-pulse", used, sound, seconds, "(RecordingControl + PulseCapture)")};
}

// The lame options that write what our preset 12 writes (stereo, quality 5,
// CRC): the same encoding work as ours, where lame's defaults (joint stereo,
// quality 3) do other work.
const std::vector<std::string> SameAsOurs = {"-m", "s", "-q", "5", "-p"};

// parecord --raw | lame -r, both children; parecord is interrupted after the
// span and lame finishes the file. latency: parecord's --latency-msec, or
// empty for its default (large fragments: few wake-ups, a late start);
// encoding: lame options beyond the bitrate.
Figure RecordAnchor(Workload& work, const char* name, const std::string& latency,
                    const std::vector<std::string>& encoding = {}) {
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
    std::vector<std::string> lame = {"lame", "--quiet", "-r", "-s", "44.1", "-b", "128"};
    lame.insert(lame.end(), encoding.begin(), encoding.end());
    lame.insert(lame.end(), {"-", mp3});
    const pid_t encode = Spawn(lame, pipe[0], -1);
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
    const char* detail = !encoding.empty() ? "(the same, lame -m s -q 5 -p: our preset's encoding)"
                         : latency.empty() ? "(parecord | lame, both children)"
                                           : "(the same, parecord --latency-msec=40)";
    return PerMinute(name, used, sound, seconds, detail);
}

// The tone's level steps through the meter's bands every 50 ms, so that the
// icon would change with every block.
std::string SteppedLevelWav(Workload& work) {
    const std::string path = work.Folder() + "/stepped.wav";
    const int peaks[] = {10, 30, 50, 70, 90, 110};
    std::vector<std::int16_t> pcm;
    for (std::uint32_t i = 0; i < kRate; ++i) {
        const double peak = peaks[(i / (kRate / 20)) % 6] * 256;
        const auto s = static_cast<std::int16_t>(peak * std::sin(2 * 3.14159265 * 440 * i / kRate));
        pcm.insert(pcm.end(), {s, s});
    }
    if (!test::writeWav16(path, pcm, kRate, kChannels)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

// The icons a recording posts, with the time each came.
class IconTimes : public QuietEvents {
public:
    void levelIconChanged(std::uint64_t, int) override {
        std::lock_guard lock(mutex_);
        times_.push_back(Clock::now());
    }
    std::vector<Clock::time_point> Times() {
        std::lock_guard lock(mutex_);
        return times_;
    }

private:
    std::mutex mutex_;
    std::vector<Clock::time_point> times_;
};

// A real-time recording onto a disk whose writes stall for 3 s once every
// 10 s: what reached the file against a plain encode of what was captured,
// and how the meter moved meanwhile.
Figure RecordStalled(Workload& work) {
    audio::SimulatedOptions options;
    options.inputs = {{"Stepped tone",
                       audio::InputType::Line,
                       {audio::SignalSpec::Kind::WavFile, 0, 0, 0, 0, SteppedLevelWav(work)}}};
    options.pace = audio::SimulatedOptions::Pace::RealTime;
    audio::SimulatedSoundCard card(options);
    card.open();
    test::CaptureTap tap(card);
    IconTimes events;
    recording::RecordingControl control(tap, events);
    std::vector<std::pair<Clock::time_point, Clock::time_point>> stalls;
    std::mutex stallMutex;
    const recording::DiskCalls system = recording::DiskCalls::system();
    const auto start = Clock::now();
    control.disk.sync = system.sync;
    control.disk.write = [&](int fd, const void* data, std::size_t size, long offset) {
        {
            std::lock_guard lock(stallMutex);
            const auto now = Clock::now();
            if (now - start >=
                std::chrono::seconds(10 * (stalls.size() + 1)) - std::chrono::seconds(3)) {
                std::this_thread::sleep_for(std::chrono::seconds(3));
                stalls.emplace_back(now, Clock::now());
            }
        }
        return system.write(fd, data, size, offset);
    };
    recording::RecordingOptions o;
    o.inputIndex = 0;
    o.level = 100;
    o.quality = kPreset;
    o.tempFolder = work.Folder();
    const double seconds = std::max(23.0, work.options().realTimeSeconds);
    if (control.start(o) != recording::StartResult::Started) {
        std::fprintf(stderr, "the recording did not start\n");
        std::exit(1);
    }
    const encoder::Mp3Settings settings = control.encoder()->settings();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const auto stopAt = Clock::now();
    const bool ok = control.stop().ok && !events.Failed();
    const double stopMs = Since(stopAt) * 1000;
    const std::string path = control.recordFileName();
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    std::remove(path.c_str());
    const std::vector<std::uint8_t> bytes = tap.captured();
    const bool same = ok && test::encodeMp3(settings, bytes).mp3 == file;

    // The longest time without an icon, and the icons during the stalls.
    const auto times = events.Times();
    double longest = 0;
    int duringStalls = 0;
    double stalled = 0;
    for (std::size_t i = 1; i < times.size(); ++i)
        longest = std::max(longest, std::chrono::duration<double>(times[i] - times[i - 1]).count());
    for (const auto& [from, to] : stalls) {
        stalled += std::chrono::duration<double>(to - from).count();
        for (const auto& t : times) duringStalls += t >= from && t < to;
    }
    char detail[240];
    std::snprintf(detail, sizeof detail,
                  "%.1f s recorded, %zu stalls of 3 s: file %s a plain encode of all %.1f s "
                  "captured; %.1f icons/s during stalls; stop %.0f ms",
                  seconds, stalls.size(), same ? "equals" : "DIFFERS FROM",
                  double(bytes.size()) / (kRate * kChannels * 2),
                  stalled > 0 ? duringStalls / stalled : 0.0, stopMs);
    return {"rec-stalled", longest * 1000, "ms no icon", detail, {}};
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
        {"rec-anchor-same", "parecord | lame writing what we write (stereo, quality 5, CRC)", true,
         [](Workload& work) {
             return Figures{RecordAnchor(work, "rec-anchor-same", "", SameAsOurs)};
         }},
        {"rec-anchor-40ms", "the same with 40 ms fragments, as small as our blocks", true,
         [](Workload& work) { return Figures{RecordAnchor(work, "rec-anchor-40ms", "40")}; }},
        {"rec-stalled", "real time onto a disk that stalls 3 s every 10 s: sound kept, meter",
         false, [](Workload& work) { return Figures{RecordStalled(work)}; }},
    };
}

}  // namespace vantrel::bench
