// Figures 3 and 5: resident memory over a long recording, and how long Stop
// takes after a short and a long one. The simulated card runs as fast as the
// recording takes its blocks, so hours of sound take minutes.

#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Figures.h"
#include "MeteredCapture.h"
#include "ProcessCost.h"
#include "QuietEvents.h"
#include "audio/SimulatedSoundCard.h"
#include "recording/RecordingControl.h"

namespace vantrel::bench {

namespace {

constexpr double kBytesPerSecond = double(kRate) * kChannels * 2;

std::uint64_t BytesOf(double soundSeconds) { return std::uint64_t(soundSeconds * kBytesPerSecond); }

std::string Length(double soundSeconds) {
    char text[32];
    if (soundSeconds < 3600)
        std::snprintf(text, sizeof text, "%gmin", soundSeconds / 60);
    else
        std::snprintf(text, sizeof text, "%gh", soundSeconds / 3600);
    return text;
}

double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A card at full speed in odd-sized blocks of 16 to 50 ms.
audio::SimulatedOptions FastCard() {
    audio::SimulatedOptions options;
    options.pace = audio::SimulatedOptions::Pace::Fast;
    options.blockBytes = {3528, 8820, 5001, 7777, 2822, 6300, 4411};
    return options;
}

// A recording from the fast card that calls at(soundSeconds) on the capture
// thread as each mark is passed, in order, and returns once the last mark
// was passed; the recording is still running then.
class MarkedRecording {
public:
    MarkedRecording(Workload& work, std::vector<double> marks, std::function<void(double)> at)
        : card_(FastCard()),
          metered_(card_, [this](std::uint64_t bytes) { Observe(bytes); }),
          control_(metered_, events_),
          marks_(std::move(marks)),
          at_(std::move(at)) {
        card_.open();
        control_.waitForRoom = true;  // the card runs at full speed
        recording::RecordingOptions options;
        options.inputIndex = 1;  // the line in: a different tone on each side
        options.level = 100;
        options.quality = kPreset;
        options.tempFolder = work.Folder();
        if (control_.start(options) != recording::StartResult::Started) {
            std::fprintf(stderr, "the recording did not start\n");
            std::exit(1);
        }
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return next_ == marks_.size(); });
    }
    ~MarkedRecording() {
        control_.stop();
        std::remove(control_.recordFileName().c_str());
    }

    recording::RecordingControl& control() { return control_; }
    bool Failed() { return events_.Failed(); }

private:
    void Observe(std::uint64_t bytes) {
        if (next_ == marks_.size() || bytes < BytesOf(marks_[next_])) return;
        at_(marks_[next_]);
        std::lock_guard lock(mutex_);
        ++next_;
        cv_.notify_all();
    }

    audio::SimulatedSoundCard card_;
    MeteredCapture metered_;
    QuietEvents events_;
    recording::RecordingControl control_;
    std::vector<double> marks_;
    std::function<void(double)> at_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t next_ = 0;  // written on the capture thread under mutex_
};

Figures MeasureMemory(Workload& work) {
    const double end = work.options().memoryHours * 3600;
    std::vector<double> marks = {60};
    for (double h : {1.0, 3.0})
        if (h * 3600 < end) marks.push_back(h * 3600);
    marks.push_back(end);
    Figures figures;
    double firstRss = 0;
    const auto start = Clock::now();
    MarkedRecording recording(work, marks, [&](double seconds) {
        const double rss = StatusKb("VmRSS") / 1024.0, hwm = StatusKb("VmHWM") / 1024.0;
        if (figures.empty()) firstRss = rss;
        char detail[120];
        std::snprintf(detail, sizeof detail, "VmHWM %7.2f MB  after %6.0f s of wall time", hwm,
                      Since(start));
        figures.push_back({"rss-" + Length(seconds), rss, "MB", detail, {}});
    });
    if (recording.Failed()) {
        std::fprintf(stderr, "the recording failed\n");
        std::exit(1);
    }
    const double growth = figures.back().value - firstRss;
    figures.push_back({"rss-growth",
                       growth,
                       "MB",
                       "VmRSS after " + Length(end) + " minus after 1 min (target < 1 MB)",
                       {}});
    return figures;
}

// Stop's wall time (the capture stops, the encoder flushes, the file closes),
// with the stopping thread's CPU time beside it.
Figure TimeStop(Workload& work, double seconds, const char* name) {
    MarkedRecording recording(work, {seconds}, [](double) {});
    const double cpu = ThreadCpuSeconds();
    const auto start = Clock::now();
    const bool ok = recording.control().stop().ok;
    const double wall = Since(start);
    const double used = ThreadCpuSeconds() - cpu;
    if (!ok || recording.Failed()) {
        std::fprintf(stderr, "the recording failed\n");
        std::exit(1);
    }
    char detail[120];
    std::snprintf(detail, sizeof detail, "stopping thread's cpu %.2f ms  after %s of sound",
                  used * 1000, Length(seconds).c_str());
    return {name, wall * 1000, "ms", detail, {}};
}

Figures MeasureStop(Workload& work) {
    // The short one is cheap: best of three, as the other repeated figures.
    Figure shortStop = TimeStop(work, 60, "stop-short");
    for (int i = 1; i < 3; ++i) {
        Figure again = TimeStop(work, 60, "stop-short");
        if (again.value < shortStop.value) shortStop = again;
    }
    return {shortStop, TimeStop(work, work.options().stopHours * 3600, "stop-long")};
}

}  // namespace

std::vector<Measurement> LongRecordingMeasurements() {
    return {
        {"memory", "VmRSS of a recording at full speed after 1 min, 1 h, 3 h, --memory-hours",
         false, MeasureMemory},
        {"stop", "RecordingControl::Stop after 1 min and after --stop-hours of sound", false,
         MeasureStop},
    };
}

}  // namespace vantrel::bench
