#include "audio/pulse/PulseCapture.h"

#include <mutex>
#include <vector>

#include "audio/InputTable.h"
#include "audio/pulse/CaptureStream.h"
#include "audio/pulse/ServerConnection.h"
#include "audio/pulse/SourceList.h"
#include "audio/pulse/SourceVolumes.h"

namespace vantrel::audio {

// The connection, its sources, the volumes we set on them and the stream,
// and what they tell the program.
struct PulseCapture::Impl {
    explicit Impl(pa_usec_t serverBuffer)
        : stream(connection, serverBuffer,
                 {[this] { endedByItself(); }, [this] { volumes.restore(false); },
                  [this](std::uint32_t milliseconds) { tellDropped(milliseconds); }}) {}

    ServerConnection connection;
    // The sources in the table's order.
    std::vector<Source> sources;
    InputTable table;
    SourceVolumes volumes{connection};
    CaptureStream stream;

    std::mutex handlerMutex;
    EndedHandler endedHandler;
    DroppedHandler droppedHandler;

    bool connect() {
        if (!connection.open([this] { endedByItself(); })) return false;
        LoopLock lock(connection.loop());
        return relist();
    }

    bool relist() {
        std::optional<std::vector<Source>> listed = listSources(connection, table);
        if (!listed) return false;
        sources = std::move(*listed);
        return true;
    }

    void disconnect() {
        if (connection.isOpen()) {
            {
                LoopLock lock(connection.loop());
                stream.teardown();
                volumes.restore(true);
                connection.disconnect();
            }
            connection.close();
        }
        sources.clear();
        table.clear();
        stream.teardown();
        volumes.forget();
    }

    // Ends the capture (loop lock held); with wait (not on the loop thread),
    // returns once the user's volumes are back.
    void stopCapture(bool wait) {
        stream.teardown();
        volumes.restore(wait);
    }

    void endedByItself() {
        if (stream.activity() == Activity::Stopped) return;
        stopCapture(false);
        EndedHandler told;
        {
            std::lock_guard lock(handlerMutex);
            told = endedHandler;
        }
        if (told) told();
    }

    void tellDropped(std::uint32_t milliseconds) {
        DroppedHandler told;
        {
            std::lock_guard lock(handlerMutex);
            told = droppedHandler;
        }
        if (told) told(milliseconds);
    }
};

PulseCapture::PulseCapture(std::uint32_t serverBufferMs)
    : impl_(std::make_unique<Impl>(pa_usec_t{serverBufferMs} * PA_USEC_PER_MSEC)) {}

PulseCapture::~PulseCapture() { impl_->disconnect(); }

bool PulseCapture::open() {
    Impl& d = *impl_;
    if (d.connection.isOpen()) {
        if (d.connection.inLoopThread()) return false;
        LoopLock lock(d.connection.loop());
        if (d.connection.connected()) return d.stream.activity() != Activity::Stopped || d.relist();
    }
    d.disconnect();
    if (d.connect()) return true;
    d.disconnect();
    return false;
}

bool PulseCapture::close() {
    Impl& d = *impl_;
    if (d.connection.inLoopThread()) {
        d.stopCapture(false);  // the connection cannot be closed from its own thread
        return false;
    }
    d.disconnect();
    return true;
}

std::vector<Input> PulseCapture::inputs() const { return impl_->table.inputs(); }

bool PulseCapture::setInput(int index, bool on, std::optional<int> level) {
    Impl& d = *impl_;
    if (!d.connection.isOpen() || index < 0 || index >= int(d.sources.size())) return false;
    LoopLock lock(d.connection.loop());
    if (!d.connection.connected() || !d.table.switchInput(index, on)) return false;
    if (level) {
        const Source& source = d.sources[index];
        d.volumes.set(source.name, source.channels, clampLevel(*level));
    }
    return true;
}

bool PulseCapture::start(std::uint32_t sampleRate, int channels, BlockSink sink) {
    Impl& d = *impl_;
    if (!sink || sampleRate < 8000 || sampleRate > 48000 || (channels != 1 && channels != 2) ||
        !d.connection.isOpen() || d.connection.inLoopThread())
        return false;
    LoopLock lock(d.connection.loop());
    if (!d.connection.connected() || d.stream.activity() != Activity::Stopped) return false;
    d.stream.teardown();
    // None chosen: the server's default source as it is now.
    const int input = d.table.chosen();
    const char* device =
        input >= 0 && input < int(d.sources.size()) ? d.sources[input].name.c_str() : nullptr;
    if (!d.stream.start(sampleRate, channels, device, std::move(sink))) {
        d.stopCapture(true);
        return false;
    }
    return true;
}

Activity PulseCapture::activity() const { return impl_->stream.activity(); }

Peaks PulseCapture::peaks() const {
    if (impl_->stream.activity() == Activity::Stopped) return {};
    return impl_->stream.peaks();
}

bool PulseCapture::pause() {
    Impl& d = *impl_;
    if (!d.connection.isOpen()) return false;
    LoopLock lock(d.connection.loop());
    return d.stream.cork(true);
}

bool PulseCapture::resume() {
    Impl& d = *impl_;
    if (!d.connection.isOpen()) return false;
    LoopLock lock(d.connection.loop());
    return d.stream.cork(false);
}

void PulseCapture::stop() {
    Impl& d = *impl_;
    if (!d.connection.isOpen()) return;
    LoopLock lock(d.connection.loop());
    d.stopCapture(!d.connection.inLoopThread());
}

void PulseCapture::setEndedHandler(EndedHandler handler) {
    std::lock_guard lock(impl_->handlerMutex);
    impl_->endedHandler = std::move(handler);
}

void PulseCapture::setDroppedHandler(DroppedHandler handler) {
    std::lock_guard lock(impl_->handlerMutex);
    impl_->droppedHandler = std::move(handler);
}

}  // namespace vantrel::audio
