// Figure 1: preset 12 encoding, through the recording pipeline, through the
// encoder component alone, through libmp3lame in one call, and through the
// lame command.

#include <lame/lame.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "BufferCapture.h"
#include "Figures.h"
#include "ProcessCost.h"
#include "QuietEvents.h"
#include "encoder/Mp3Encoder.h"
#include "recording/RecordingControl.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace vantrel::bench {

namespace {

namespace enc = vantrel::encoder;

// Preset 12 as a recording configures the encoder: 44100 Hz, 128 kbit/s CBR,
// stereo, CRC on.
enc::Mp3Settings RecordingSettings() {
    enc::Mp3Settings settings;
    settings.sampleRate = static_cast<int>(kRate);
    settings.maxBitrate = 128;
    settings.bitrate = 128;
    settings.channels = enc::Channels::Stereo;
    return settings;
}

// The measured span: CPU of the whole process and wall time.
class Span {
public:
    Span() : usage_(SelfUsage()), start_(Clock::now()) {}
    void End() {
        wall_ = Since(start_);
        used_ = SelfUsage() - usage_;
    }
    Figure Finish(const char* name, double soundSeconds, const std::vector<std::uint8_t>& mp3) {
        const double wall = wall_;
        const Usage used = used_;
        char detail[160];
        std::snprintf(detail, sizeof detail, "wall %7.3f s  %6.1fx real time  %10zu bytes", wall,
                      soundSeconds / wall, mp3.size());
        return {name, used.cpuSeconds, "s cpu", detail, Digest(mp3)};
    }

private:
    Usage usage_;
    Clock::time_point start_;
    double wall_ = 0;
    Usage used_;
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// The capture callback's cut done by hand: blocks joined with the carry into
// chunks of chunkSamples() values, one encode each, the bytes appended; then the flush.
Figures EncodeComponent(Workload& work) {
    const auto& pcm = work.StereoPcm();
    const auto& blocks = work.CaptureBlocks();
    std::vector<std::uint8_t> mp3;
    mp3.reserve(pcm.size() / 8 + 65536);
    CALLGRIND_START_INSTRUMENTATION;
    Span span;
    std::optional<enc::Mp3Encoder> coder = enc::Mp3Encoder::open(RecordingSettings());
    if (!coder) Fail("the encoder refused preset 12");
    std::vector<std::int16_t> chunk(coder->chunkSamples());
    std::size_t carry = 0, at = 0;
    for (std::size_t frames : blocks) {
        const std::int16_t* block = pcm.data() + at;
        std::size_t left = frames * kChannels;
        at += left;
        while (left > 0) {
            const std::size_t take = std::min(left, chunk.size() - carry);
            std::memcpy(chunk.data() + carry, block, take * sizeof(std::int16_t));
            carry += take;
            block += take;
            left -= take;
            if (carry < chunk.size()) break;
            if (const auto out = coder->encode(chunk))
                mp3.insert(mp3.end(), out->begin(), out->end());
            carry = 0;
        }
    }
    if (const auto out = coder->flush()) mp3.insert(mp3.end(), out->begin(), out->end());
    coder.reset();
    span.End();
    CALLGRIND_STOP_INSTRUMENTATION;
    return {span.Finish("component", double(work.EncodedFrames()) / kRate, mp3)};
}

// libmp3lame itself, the same settings, the whole sound in one call; fed the
// frames a recording encodes, so the outputs must be identical.
Figures EncodeOnePass(Workload& work) {
    const auto& pcm = work.StereoPcm();
    const std::size_t frames = work.EncodedFrames();
    std::vector<std::uint8_t> mp3(frames * 5 / 4 + 7200);
    CALLGRIND_START_INSTRUMENTATION;
    Span span;
    enc::LameHandle lame = enc::openLame(RecordingSettings());
    if (!lame) Fail("libmp3lame refused preset 12");
    const int n = lame_encode_buffer_interleaved(lame.get(), const_cast<short*>(pcm.data()),
                                                 int(frames), mp3.data(), int(mp3.size()));
    const int tail = lame_encode_flush(lame.get(), mp3.data() + std::max(n, 0),
                                       int(mp3.size()) - std::max(n, 0));
    lame.reset();
    span.End();
    CALLGRIND_STOP_INSTRUMENTATION;
    if (n < 0 || tail < 0) Fail("libmp3lame failed");
    mp3.resize(std::size_t(n + tail));
    return {span.Finish("onepass", double(frames) / kRate, mp3)};
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole recording path: RecordingControl started over a capture that
// delivers the sound in 20-50 ms blocks as fast as they are taken, stopped
// once every block was delivered; the temporary MP3 file is the output.
Figures EncodePipeline(Workload& work) {
    BufferCapture capture(work.StereoPcm(), work.CaptureBlocks());
    QuietEvents events;
    const std::string folder = work.Folder();
    recording::RecordingOptions options;
    options.inputIndex = 0;
    options.level = 100;
    options.quality = kPreset;
    options.tempFolder = folder;
    CALLGRIND_START_INSTRUMENTATION;
    Span span;
    std::string file;
    {
        recording::RecordingControl control(capture, events);
        control.waitForRoom = true;  // the capture runs at full speed
        if (control.start(options) != recording::StartResult::Started)
            Fail("the recording did not start");
        capture.WaitDelivered();
        if (!control.stop().ok || events.Failed()) Fail("the recording failed");
        file = control.recordFileName();
    }
    span.End();
    CALLGRIND_STOP_INSTRUMENTATION;
    std::vector<std::uint8_t> mp3 = ReadFile(file);
    std::remove(file.c_str());
    const double sound = double(work.EncodedFrames()) / kRate;
    Figure whole = span.Finish("pipeline", sound, mp3);
    // The same per minute of sound, beside the real-time recordings.
    Figure perMinute{"pipeline-min",
                     whole.value * 60 / sound,
                     "s cpu/min",
                     "the pipeline at full speed, CPU per minute of sound",
                     {}};
    return {std::move(whole), std::move(perMinute)};
}

// The lame command on the same frames as a WAV file, CBR 128 with CRC, as a
// child process; its CPU time from wait4.
Figures EncodeLameCommand(Workload& work) {
    const std::string& wav = work.Wav();
    const std::string mp3Path = work.Folder() + "/lame-cli.mp3";
    const auto start = Clock::now();
    Usage child;
    if (!RunQuietly({"lame", "--quiet", "-b", "128", "--cbr", "-p", wav, mp3Path}, &child))
        Fail("the lame command failed");
    const double wall = Since(start);
    const std::vector<std::uint8_t> mp3 = ReadFile(mp3Path);
    std::remove(mp3Path.c_str());
    const double sound = double(work.EncodedFrames()) / kRate;
    char detail[160];
    std::snprintf(detail, sizeof detail, "wall %7.3f s  %6.1fx real time  %10zu bytes", wall,
                  sound / wall, mp3.size());
    return {{"lame-cli", child.cpuSeconds, "s cpu", detail, Digest(mp3)}};
}

}  // namespace

std::vector<Measurement> EncodingMeasurements() {
    return {
        {"pipeline", "preset 12 through RecordingControl, 20-50 ms capture blocks", true,
         EncodePipeline},
        {"component", "preset 12 through Mp3Encoder, the cut done by hand", true, EncodeComponent},
        {"onepass", "preset 12 through libmp3lame, one call", true, EncodeOnePass},
        {"lame-cli", "lame -b 128 --cbr -p on the same frames as a WAV, a child process", true,
         EncodeLameCommand},
    };
}

}  // namespace vantrel::bench
