#include "audio/SimulatedSoundCard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <optional>
#include <random>
#include <utility>

#include "app/Product.h"

namespace vantrel::audio {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MaxLevel = LevelMax;

// Gain in 16.16 fixed point, applied as the sound server applies a software
// volume to 16-bit samples: (s * gain) >> 16, rounded down, clamped.
std::int32_t GainFromLevel(int level) { return level * 0x10000 / MaxLevel; }

std::int16_t ApplyGain(std::int16_t s, std::int32_t gain) {
    const std::int64_t v = (std::int64_t{s} * gain) >> 16;
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

std::int16_t ToSample(double fractionOfFullScale) {
    const long v = std::lround(fractionOfFullScale * 32768.0);
    return static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L));
}

struct WavData {
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

std::uint32_t Le32(const char* p) {
    return std::uint32_t(std::uint8_t(p[0])) | std::uint32_t(std::uint8_t(p[1])) << 8 |
           std::uint32_t(std::uint8_t(p[2])) << 16 | std::uint32_t(std::uint8_t(p[3])) << 24;
}
std::uint16_t Le16(const char* p) {
    return std::uint16_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8);
}

// A 16-bit PCM WAV file; nothing when the file is anything else.
std::optional<WavData> ReadWav16(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WavData wav;
    bool haveFormat = false;
    char head[8];
    while (in.read(head, 8)) {
        const std::uint32_t size = Le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            std::vector<char> fmt(size);
            if (size < 16 || !in.read(fmt.data(), size)) return std::nullopt;
            const std::uint16_t format = Le16(fmt.data());
            wav.channels = Le16(fmt.data() + 2);
            const std::uint16_t bits = Le16(fmt.data() + 14);
            if ((format != 1 && format != 0xFFFE) || bits != 16 || wav.channels < 1)
                return std::nullopt;
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) return std::nullopt;
            std::vector<char> bytes(size);
            in.read(bytes.data(), size);
            const std::size_t frames = std::size_t(in.gcount()) / (2u * wav.channels);
            wav.samples.resize(frames * wav.channels);
            for (std::size_t i = 0; i < wav.samples.size(); ++i)
                wav.samples[i] = static_cast<std::int16_t>(Le16(bytes.data() + 2 * i));
            if (wav.samples.empty()) return std::nullopt;
            return wav;
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return std::nullopt;
}

// One input's signal source, before its level.
class Generator {
public:
    bool Prepare(const SignalSpec& spec, std::uint32_t rate, std::uint32_t channels) {
        spec_ = spec;
        rate_ = rate;
        channels_ = channels;
        phaseLeft_ = phaseRight_ = 0.0;
        counter_ = 0;
        rng_.seed(20040201u);
        wavFrame_ = 0;
        if (spec.kind == SignalSpec::Kind::WavFile) {
            auto wav = ReadWav16(spec.wavPath);
            if (!wav) return false;
            wav_ = std::move(*wav);
        }
        return true;
    }

    void Render(std::int16_t* out, std::size_t frames) {
        if (spec_.kind == SignalSpec::Kind::Counter) {
            // The stream of samples counts, whatever the channel count.
            for (std::size_t i = 0; i < frames * channels_; ++i)
                out[i] = static_cast<std::int16_t>(counter_++);
            return;
        }
        for (std::size_t f = 0; f < frames; ++f) {
            std::int16_t left = 0, right = 0;
            NextFrame(left, right);
            if (channels_ == 1) {
                out[f] = static_cast<std::int16_t>((int{left} + int{right}) >> 1);
            } else {
                out[2 * f] = left;
                out[2 * f + 1] = right;
            }
        }
    }

private:
    void NextFrame(std::int16_t& left, std::int16_t& right) {
        switch (spec_.kind) {
            case SignalSpec::Kind::Silence:
            case SignalSpec::Kind::Counter:
                break;
            case SignalSpec::Kind::Sine:
                left = ToSample(spec_.amplitudeLeft * std::sin(2 * std::numbers::pi * phaseLeft_));
                right =
                    ToSample(spec_.amplitudeRight * std::sin(2 * std::numbers::pi * phaseRight_));
                phaseLeft_ = Advance(phaseLeft_, spec_.frequencyLeft);
                phaseRight_ = Advance(phaseRight_, spec_.frequencyRight);
                break;
            case SignalSpec::Kind::Noise: {
                std::uniform_real_distribution<double> unit(-1.0, 1.0);
                left = ToSample(spec_.amplitudeLeft * unit(rng_));
                right = ToSample(spec_.amplitudeRight * unit(rng_));
                break;
            }
            case SignalSpec::Kind::WavFile: {
                const std::int16_t* frame = wav_.samples.data() + wavFrame_ * wav_.channels;
                left = frame[0];
                right = wav_.channels > 1 ? frame[1] : frame[0];
                wavFrame_ = (wavFrame_ + 1) % (wav_.samples.size() / wav_.channels);
                break;
            }
        }
    }

    double Advance(double phase, double frequency) const {
        phase += frequency / rate_;
        return phase - std::floor(phase);
    }

    SignalSpec spec_;
    std::uint32_t rate_ = 44100;
    std::uint32_t channels_ = 2;
    double phaseLeft_ = 0.0;
    double phaseRight_ = 0.0;
    std::uint16_t counter_ = 0;
    std::minstd_rand rng_;
    WavData wav_;
    std::size_t wavFrame_ = 0;
};

}  // namespace

std::vector<SimulatedInput> SimulatedOptions::DefaultInputs() {
    using Kind = SignalSpec::Kind;
    return {
        {"Microphone", InputTypeMicrophone, {Kind::Sine, 440.0, 440.0, 0.25, 0.25, {}}},
        {"Line In", InputTypeLine, {Kind::Sine, 1000.0, 1500.0, 0.5, 0.5, {}}},
        {"Stereo Mix", InputTypeAnalogMix, {Kind::Sine, 660.0, 880.0, 0.5, 0.5, {}}},
        {"What You Hear", InputTypeWhatYouHear, {Kind::Sine, 523.25, 659.25, 0.5, 0.5, {}}},
    };
}

struct SimulatedSoundCard::Impl {
    mutable std::mutex m;
    std::condition_variable cv;
    std::thread thread;
    std::thread::id threadId;

    bool recordInit = false;
    bool outputInit = false;
    std::vector<bool> on;
    std::vector<int> level;
    int selected = -1;
    CaptureEndedHandler handler;
    SoundDroppedHandler droppedHandler;
    std::uint32_t loseMilliseconds = 0;

    // The running capture. The options it runs with are copied at its start.
    std::atomic<std::uint32_t> state{ActiveStopped};
    std::atomic<std::uint32_t> levels{0};
    std::atomic<int> callbacks{0};
    bool stopRequested = false;
    bool endRequested = false;
    bool inCallback = false;
    RecordProc proc = nullptr;
    void* user = nullptr;
    std::uint32_t rate = 0;
    std::uint32_t channels = 2;
    int input = -1;
    Generator generator;
    SimulatedOptions::Pace pace = SimulatedOptions::Pace::RealTime;
    std::vector<std::uint32_t> blockBytes;
    std::uint64_t endAfterBytes = 0;
    std::uint64_t bytes = 0;
    std::uint64_t blocks = 0;
    std::uint64_t pumpAllowance = 0;
    Clock::time_point paceStart;
    std::uint64_t framesSincePaceStart = 0;

    bool OnCardThread() const { return std::this_thread::get_id() == threadId; }

    void Resize(std::size_t inputs) {
        on.resize(inputs, false);
        level.resize(inputs, MaxLevel);
        if (selected >= int(inputs)) selected = -1;
    }

    std::size_t FramesOfBlock(std::uint64_t index) const {
        const std::size_t frameBytes = 2u * channels;
        if (blockBytes.empty()) return std::max<std::size_t>(1, rate / 50);
        const std::size_t b = blockBytes[index % blockBytes.size()];
        return std::max<std::size_t>(1, b / frameBytes);
    }

    bool MayDeliver(Clock::time_point due) const {
        if (state.load() == ActivePaused) return false;
        switch (pace) {
            case SimulatedOptions::Pace::Fast:
                return true;
            case SimulatedOptions::Pace::Manual:
                return pumpAllowance > 0;
            case SimulatedOptions::Pace::RealTime:
                return Clock::now() >= due;
        }
        return false;
    }

    // Stops a capture and waits for its thread; from the card's own thread
    // only marks it, and the thread ends when the callback returns.
    void StopCapture(std::unique_lock<std::mutex>& lk) {
        if (thread.joinable()) stopRequested = true;
        state = ActiveStopped;
        cv.notify_all();
        if (!thread.joinable() || OnCardThread()) return;
        std::thread t = std::move(thread);
        lk.unlock();
        t.join();
        lk.lock();
    }

    void Run() {
        std::vector<std::int16_t> buffer;
        std::uint64_t blockIndex = 0;
        std::unique_lock lk(m);
        for (;;) {
            std::size_t frames = FramesOfBlock(blockIndex);
            if (endAfterBytes) {
                const std::uint64_t left =
                    endAfterBytes > bytes ? (endAfterBytes - bytes) / (2u * channels) : 0;
                frames = std::size_t(std::min<std::uint64_t>(frames, left));
                if (frames == 0) endRequested = true;
            }
            for (;;) {
                if (stopRequested || endRequested) break;
                const auto due =
                    paceStart + std::chrono::nanoseconds((framesSincePaceStart + frames) *
                                                         1'000'000'000ull / rate);
                if (MayDeliver(due)) break;
                if (pace == SimulatedOptions::Pace::RealTime && state.load() != ActivePaused)
                    cv.wait_until(lk, due);
                else
                    cv.wait(lk);
            }
            if (stopRequested) return;
            if (endRequested) return EndByItself(lk);

            const std::uint32_t lost = std::exchange(loseMilliseconds, 0);
            if (lost) frames = std::size_t(std::uint64_t(rate) * lost / 1000);
            buffer.resize(frames * channels);
            generator.Render(buffer.data(), frames);
            const std::int32_t gain = input >= 0 && !lost ? GainFromLevel(level[input]) : 0;
            for (auto& s : buffer) s = ApplyGain(s, gain);
            if (lost && droppedHandler) {
                const SoundDroppedHandler told = droppedHandler;
                lk.unlock();
                told(lost);
                lk.lock();
                if (stopRequested) return;
            }
            levels = LevelOfBlock(buffer.data(), buffer.size() * 2, channels);

            inCallback = true;
            ++callbacks;
            const auto length = static_cast<std::uint32_t>(buffer.size() * 2);
            lk.unlock();
            const bool goOn = proc(buffer.data(), length, user);
            lk.lock();
            inCallback = false;
            bytes += length;
            ++blocks;
            ++blockIndex;
            framesSincePaceStart += frames;
            if (pumpAllowance > 0) --pumpAllowance;
            cv.notify_all();
            if (stopRequested) return;
            if (!goOn) {
                state = ActiveStopped;
                cv.notify_all();
                return;
            }
        }
    }

    void EndByItself(std::unique_lock<std::mutex>& lk) {
        state = ActiveStopped;
        cv.notify_all();
        CaptureEndedHandler told = handler;
        lk.unlock();
        if (told) told();
    }
};

SimulatedSoundCard::SimulatedSoundCard(SimulatedOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
    impl_->Resize(options_.inputs.size());
}

SimulatedSoundCard::~SimulatedSoundCard() {
    std::unique_lock lk(impl_->m);
    impl_->StopCapture(lk);
    if (impl_->thread.joinable()) impl_->thread.detach();  // destroyed from its own callback
}

std::uint32_t SimulatedSoundCard::GetVersion() { return options_.version; }

bool SimulatedSoundCard::RecordInit(int device) {
    if (options_.failRecordInit || device < -1 || device > 0) return false;
    std::lock_guard lk(impl_->m);
    impl_->recordInit = true;
    impl_->Resize(options_.inputs.size());
    return true;
}

bool SimulatedSoundCard::Init(int device, std::uint32_t, std::uint32_t, void*) {
    if (options_.failInit || device < -1 || device > 0) return false;
    std::lock_guard lk(impl_->m);
    impl_->outputInit = true;
    return true;
}

std::optional<std::string> SimulatedSoundCard::RecordGetInputName(int input) {
    std::lock_guard lk(impl_->m);
    if (!impl_->recordInit || input < 0 || input >= int(options_.inputs.size()))
        return std::nullopt;
    return options_.inputs[input].name;
}

std::uint32_t SimulatedSoundCard::RecordGetInput(int input) {
    std::lock_guard lk(impl_->m);
    if (!impl_->recordInit || input < 0 || input >= int(options_.inputs.size())) return NoInput;
    return options_.inputs[input].type & InputTypeMask;
}

bool SimulatedSoundCard::RecordSetInput(int input, std::uint32_t setting) {
    std::lock_guard lk(impl_->m);
    if (!impl_->recordInit || input < 0 || input >= int(impl_->on.size())) return false;
    if (setting & InputOff) {
        impl_->on[input] = false;
        if (impl_->selected == input) impl_->selected = -1;
    }
    if (setting & InputOn) {
        impl_->on[input] = true;
        impl_->selected = input;
    }
    if (setting & audio::InputLevel)
        impl_->level[input] = std::min<int>(setting & 0xFFFF, MaxLevel);
    return true;
}

bool SimulatedSoundCard::RecordStart(std::uint32_t freq, std::uint32_t flags, RecordProc proc,
                                     void* user) {
    Impl& d = *impl_;
    std::unique_lock lk(d.m);
    if (options_.failRecordStart || !d.recordInit || !proc || freq < 8000 || freq > 48000)
        return false;
    if (d.thread.joinable()) {
        // Only a capture that already ended leaves its thread to be joined here.
        if (d.state.load() != ActiveStopped || d.OnCardThread()) return false;
        d.StopCapture(lk);
    }
    d.Resize(options_.inputs.size());
    int input = d.selected;
    if (input < 0) {
        const auto first = std::find(d.on.begin(), d.on.end(), true);
        input = first != d.on.end() ? int(first - d.on.begin()) : (d.on.empty() ? -1 : 0);
    }
    d.channels = (flags & RecordMono) ? 1 : 2;
    d.rate = freq;
    const SignalSpec silence{SignalSpec::Kind::Silence, 0, 0, 0, 0, {}};
    if (!d.generator.Prepare(input >= 0 ? options_.inputs[input].signal : silence, freq,
                             d.channels))
        return false;
    d.input = input;
    d.proc = proc;
    d.user = user;
    d.pace = options_.pace;
    d.blockBytes = options_.blockBytes;
    d.endAfterBytes = options_.endAfterBytes;
    d.bytes = d.blocks = d.pumpAllowance = 0;
    d.stopRequested = d.endRequested = d.inCallback = false;
    d.levels = 0;
    d.paceStart = Clock::now();
    d.framesSincePaceStart = 0;
    d.state = ActivePlaying;
    d.thread = std::thread([&d] { d.Run(); });
    d.threadId = d.thread.get_id();
    return true;
}

std::uint32_t SimulatedSoundCard::ChannelIsActive(std::uint32_t handle) {
    return handle == RecordChannel ? impl_->state.load() : ActiveStopped;
}

std::uint32_t SimulatedSoundCard::ChannelGetLevel(std::uint32_t handle) {
    if (handle != RecordChannel) return 0;
    // A callback still running while the channel is being stopped sees its own block.
    if (impl_->state.load() == ActiveStopped && !impl_->OnCardThread()) return 0;
    return impl_->levels.load();
}

bool SimulatedSoundCard::ChannelPause(std::uint32_t handle) {
    Impl& d = *impl_;
    std::unique_lock lk(d.m);
    if (handle != RecordChannel || d.state.load() == ActiveStopped) return false;
    d.state = ActivePaused;
    d.cv.notify_all();
    if (!d.OnCardThread()) d.cv.wait(lk, [&d] { return !d.inCallback; });
    return true;
}

bool SimulatedSoundCard::ChannelResume(std::uint32_t handle) {
    Impl& d = *impl_;
    std::lock_guard lk(d.m);
    if (handle != RecordChannel || d.state.load() == ActiveStopped) return false;
    if (d.state.load() == ActivePaused) {
        d.state = ActivePlaying;
        d.paceStart = Clock::now();
        d.framesSincePaceStart = 0;
        d.cv.notify_all();
    }
    return true;
}

bool SimulatedSoundCard::ChannelStop(std::uint32_t handle) {
    if (handle != RecordChannel) return false;
    std::unique_lock lk(impl_->m);
    impl_->StopCapture(lk);
    return true;
}

bool SimulatedSoundCard::RecordFree() {
    std::unique_lock lk(impl_->m);
    impl_->StopCapture(lk);
    impl_->recordInit = false;
    return true;
}

bool SimulatedSoundCard::Stop() { return true; }

bool SimulatedSoundCard::Free() {
    std::unique_lock lk(impl_->m);
    impl_->StopCapture(lk);
    impl_->recordInit = false;
    impl_->outputInit = false;
    return true;
}

void SimulatedSoundCard::SetCaptureEndedHandler(CaptureEndedHandler handler) {
    std::lock_guard lk(impl_->m);
    impl_->handler = std::move(handler);
}

void SimulatedSoundCard::SetSoundDroppedHandler(SoundDroppedHandler handler) {
    std::lock_guard lk(impl_->m);
    impl_->droppedHandler = std::move(handler);
}

void SimulatedSoundCard::LoseSound(std::uint32_t milliseconds) {
    std::lock_guard lk(impl_->m);
    impl_->loseMilliseconds = milliseconds;
}

void SimulatedSoundCard::Pump(int blocks) {
    Impl& d = *impl_;
    std::unique_lock lk(d.m);
    if (blocks <= 0 || d.OnCardThread() || d.state.load() == ActiveStopped) return;
    const std::uint64_t target = d.blocks + std::uint64_t(blocks);
    d.pumpAllowance += std::uint64_t(blocks);
    d.cv.notify_all();
    d.cv.wait(lk, [&] { return d.blocks >= target || d.state.load() != ActivePlaying; });
}

void SimulatedSoundCard::EndCapture() {
    Impl& d = *impl_;
    std::unique_lock lk(d.m);
    if (!d.thread.joinable() || d.state.load() == ActiveStopped) return;
    d.endRequested = true;
    d.cv.notify_all();
    if (!d.OnCardThread()) d.cv.wait(lk, [&d] { return d.state.load() == ActiveStopped; });
}

bool SimulatedSoundCard::IsRecordInitialised() const {
    std::lock_guard lk(impl_->m);
    return impl_->recordInit;
}

bool SimulatedSoundCard::IsInputOn(int input) const {
    std::lock_guard lk(impl_->m);
    return input >= 0 && input < int(impl_->on.size()) && impl_->on[input];
}

int SimulatedSoundCard::InputLevel(int input) const {
    std::lock_guard lk(impl_->m);
    return input >= 0 && input < int(impl_->level.size()) ? impl_->level[input] : 0;
}

int SimulatedSoundCard::SelectedInput() const {
    std::lock_guard lk(impl_->m);
    return impl_->selected;
}

std::uint32_t SimulatedSoundCard::SampleRate() const {
    std::lock_guard lk(impl_->m);
    return impl_->rate;
}

std::uint32_t SimulatedSoundCard::Channels() const {
    std::lock_guard lk(impl_->m);
    return impl_->channels;
}

std::uint64_t SimulatedSoundCard::BytesDelivered() const {
    std::lock_guard lk(impl_->m);
    return impl_->bytes;
}

std::uint64_t SimulatedSoundCard::BlocksDelivered() const {
    std::lock_guard lk(impl_->m);
    return impl_->blocks;
}

int SimulatedSoundCard::CallbackCount() const { return impl_->callbacks.load(); }

}  // namespace vantrel::audio
