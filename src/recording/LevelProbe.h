#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/AudioCapture.h"
#include "recording/InputChoice.h"

namespace vantrel::recording {

// What the level optimizer listens with: one input of the capture device,
// whose level starts at 100 and falls one step for every block whose left
// peak is above 120, down to 1. The device is closed when the probe goes.
class LevelProbe : public QObject {
    Q_OBJECT
public:
    enum class Listening { Started, InputGone, StartFailed };

    static constexpr int PeakThreshold = 120;
    static constexpr int StartLevel = 100;
    static constexpr int LowestLevel = 1;

    explicit LevelProbe(audio::AudioCapture& capture, QObject* parent = nullptr);
    ~LevelProbe() override;

    // Ends any listening and opens the device afresh (every input off); false
    // when it cannot be opened.
    bool open();
    // Ends any listening and closes the device.
    void close();
    // The inputs as listed by the last open().
    std::vector<InputChoice> inputs() const;
    // Listens to the input with this identity (none: the default one) at the
    // start level. An input listed before that is gone now is not replaced
    // by whatever took its place.
    Listening listen(const std::string& inputId);
    // Steps still on their way are dropped.
    void stop();
    bool listening() const { return listening_.load() != 0; }
    int level() const { return level_; }

signals:
    // The peaks (0..128) of each block heard, on the probe's thread.
    void peaksHeard(int left, int right);
    // The level the input is set to now.
    void levelChanged(int level);

private:
    // Capture thread: the peaks of each block cross over.
    bool onBlock();
    void step(std::uint64_t listening, audio::Peaks peaks);
    void setLevel(int level);

    audio::AudioCapture& capture_;
    int input_ = -1;
    int level_ = StartLevel;
    std::atomic<std::uint64_t> listening_{0};  // 0: not listening
    std::uint64_t listeningCount_ = 0;         // numbers each listening start
};

}  // namespace vantrel::recording
