#pragma once

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <functional>

namespace vantrel::audio {

// How long we wait for the server before giving up on it.
inline constexpr pa_usec_t ServerTimeout = 2 * PA_USEC_PER_SEC;

// Takes the loop's lock unless we are on the loop's own thread, where
// callbacks already hold it.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop)
        : loop_(loop && !pa_threaded_mainloop_in_thread(loop) ? loop : nullptr) {
        if (loop_) pa_threaded_mainloop_lock(loop_);
    }
    ~LoopLock() {
        if (loop_) pa_threaded_mainloop_unlock(loop_);
    }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// The connection to the server: a loop on its own thread and a context on
// it. Every call but open() and close() is made with the loop's lock held or
// on the loop's thread.
class ServerConnection {
public:
    ServerConnection() = default;
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Starts the loop and connects, waiting at most ServerTimeout. lost is
    // told on the loop's thread when the connection fails later.
    bool open(std::function<void()> lost);
    // Disconnects (loop lock held).
    void disconnect();
    // Ends the loop and its thread (lock not held, not on the loop's thread).
    void close();

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    bool isOpen() const { return loop_ != nullptr; }
    bool inLoopThread() const { return loop_ && pa_threaded_mainloop_in_thread(loop_); }
    bool connected() const {
        return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
    }
    // Wakes whoever waits in waitFor().
    void signal() { pa_threaded_mainloop_signal(loop_, 0); }

    // Waits (lock held, not on the loop thread) until done() or the timeout.
    template <class Done>
    bool waitFor(Done done, pa_usec_t timeout = ServerTimeout);
    // Waits for an operation; a late answer can no longer reach us.
    bool waitOperation(pa_operation* op);
    // Runs then() on the loop's thread after delay; the event is the
    // caller's to free (freeEvent) unless then() ran.
    pa_time_event* after(pa_usec_t delay, pa_time_event_cb_t then, void* userdata);
    void freeEvent(pa_time_event* event);

private:
    static void contextState(pa_context* c, void* userdata);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::function<void()> lost_;
};

template <class Done>
bool ServerConnection::waitFor(Done done, pa_usec_t timeout) {
    if (pa_threaded_mainloop_in_thread(loop_)) return done();
    struct Timer {
        pa_threaded_mainloop* loop;
        bool fired = false;
    } timer{loop_};
    pa_time_event* event = after(
        timeout,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto* t = static_cast<Timer*>(userdata);
            t->fired = true;
            pa_threaded_mainloop_signal(t->loop, 0);
        },
        &timer);
    while (!done() && !timer.fired) pa_threaded_mainloop_wait(loop_);
    if (event) freeEvent(event);
    return done();
}

}  // namespace vantrel::audio
