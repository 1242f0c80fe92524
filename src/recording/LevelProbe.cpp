#include "recording/LevelProbe.h"

#include <algorithm>

#include "audio/DefaultInput.h"

namespace vantrel::recording {

namespace {
constexpr std::uint32_t ListenRate = 44100;
}  // namespace

std::vector<InputChoice> inputChoices(const std::vector<audio::Input>& inputs) {
    std::vector<InputChoice> list;
    for (const audio::Input& input : inputs)
        list.push_back({QString::fromStdString(input.name), input.id});
    return list;
}

LevelProbe::LevelProbe(audio::AudioCapture& capture, QObject* parent)
    : QObject(parent), capture_(capture) {}

LevelProbe::~LevelProbe() {
    // The sink holds a pointer to this object: no block may arrive after it is gone.
    close();
}

bool LevelProbe::open() {
    close();
    if (capture_.open()) return true;
    capture_.close();
    return false;
}

void LevelProbe::close() {
    stop();
    capture_.close();
}

std::vector<InputChoice> LevelProbe::inputs() const { return inputChoices(capture_.inputs()); }

LevelProbe::Listening LevelProbe::listen(const std::string& inputId) {
    stop();
    input_ = audio::findInputById(capture_.inputs(), inputId);
    if (!inputId.empty() && input_ < 0) return Listening::InputGone;
    capture_.setInput(input_, true, StartLevel);
    // Before the capture starts, so that the first block finds the level at the start.
    level_ = StartLevel;
    emit levelChanged(level_);
    listening_ = ++listeningCount_;
    if (capture_.start(ListenRate, 2, [this](std::span<const std::byte>) { return onBlock(); }))
        return Listening::Started;
    listening_ = 0;
    return Listening::StartFailed;
}

void LevelProbe::stop() {
    // Steps still on their way belong to the listening that ends here.
    if (listening_.exchange(0) != 0) capture_.stop();
}

// Capture thread: only the peaks cross over; the step itself runs on the
// probe's thread, one at a time and in order.
bool LevelProbe::onBlock() {
    const std::uint64_t listening = listening_.load();
    if (listening == 0) return true;
    const audio::Peaks peaks = capture_.peaks();
    QMetaObject::invokeMethod(
        this, [this, listening, peaks] { step(listening, peaks); }, Qt::QueuedConnection);
    return true;
}

void LevelProbe::step(std::uint64_t listening, audio::Peaks peaks) {
    if (listening == 0 || listening != listening_.load()) return;
    emit peaksHeard(peaks.left, peaks.right);
    if (peaks.left <= PeakThreshold) return;
    setLevel(std::max(LowestLevel, level_ - 1));
}

void LevelProbe::setLevel(int level) {
    level_ = level;
    emit levelChanged(level_);
    capture_.setInput(input_, true, level_);
}

}  // namespace vantrel::recording
