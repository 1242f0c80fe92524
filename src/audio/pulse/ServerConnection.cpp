/*
 * Runs a PulseAudio threaded main loop with one context on it and turns the server's asynchronous
 * answers into blocking waits with a time limit. A waiter sleeps on the loop's condition; state
 * changes, finished operations and the timeout signal it, and it then tests its predicate again.
 * Teardown takes the context down first, under the lock, and then the loop, without it.
 */
#include "audio/pulse/ServerConnection.h"

namespace vantrel::audio {

ServerConnection::~ServerConnection() {
    if (loop_) {
        {
            // The lock must be released before close(): stopping the loop joins its thread, which
            // could never finish while we hold the lock.
            LoopLock lock(loop_);
            disconnect();
        }
        close();
    }
}

bool ServerConnection::open(std::function<void()> lost) {
    lost_ = std::move(lost);
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Vantrel");
    if (!context_) return false;
    pa_context_set_state_callback(context_, &ServerConnection::contextState, this);
    if (pa_threaded_mainloop_start(loop_) < 0) return false;
    LoopLock lock(loop_);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    // A failed state ends the wait too, so a refused connection returns at once instead of after
    // the timeout.
    waitFor([this] {
        const pa_context_state_t s = pa_context_get_state(context_);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    return connected();
}

void ServerConnection::disconnect() {
    if (!context_) return;
    // Unhooked first, or our own disconnect would be reported through lost_.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void ServerConnection::close() {
    if (!loop_) return;
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

bool ServerConnection::waitOperation(pa_operation* op) {
    if (!op) return false;
    pa_operation_set_state_callback(
        op,
        [](pa_operation*, void* userdata) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
        },
        loop_);
    const bool done = waitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    // listSources() passes its locals as userdata, so no callback may run after we return.
    if (!done) pa_operation_cancel(op);
    pa_operation_unref(op);
    return done;
}

pa_time_event* ServerConnection::after(pa_usec_t delay, pa_time_event_cb_t then, void* userdata) {
    // The timer takes an absolute time on PulseAudio's clock, hence the sum.
    return pa_context_rttime_new(context_, pa_rtclock_now() + delay, then, userdata);
}

void ServerConnection::freeEvent(pa_time_event* event) {
    pa_threaded_mainloop_get_api(loop_)->time_free(event);
}

void ServerConnection::contextState(pa_context* c, void* userdata) {
    auto* self = static_cast<ServerConnection*>(userdata);
    self->signal();
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) && self->lost_) self->lost_();
}

}  // namespace vantrel::audio
