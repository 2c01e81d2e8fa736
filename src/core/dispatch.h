#pragma once

#include <functional>

namespace tvx::core {

// Work that belongs on the user-interface thread (the player's ticks) is handed to this. The GUI posts
// to the Qt event loop and waits; tolvex-cli and the tests run it at once on the calling thread.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // Runs work on the user-interface thread and returns when it has finished.
    void runOnUiThread(const std::function<void()>& work) { onRunOnUiThread(work); }
    // Queues work for the user-interface thread and returns at once (the immediate dispatcher runs it
    // first). Work that is never run, because the loop ended first, is destroyed unrun, so a caller that
    // waits for it can tell from its captures' destructors. A worker that posts need never wait inside the
    // dispatcher, so whoever owns the worker can always join it, even from the user-interface thread.
    void post(std::function<void()> work) { onPost(std::move(work)); }

protected:
    virtual void onRunOnUiThread(const std::function<void()>& work) = 0;
    virtual void onPost(std::function<void()> work) = 0;
};

class ImmediateDispatcher : public Dispatcher {
protected:
    void onRunOnUiThread(const std::function<void()>& work) override { work(); }
    void onPost(std::function<void()> work) override { work(); }
};

Dispatcher& CurrentDispatcher();
// Installs a dispatcher (not owned); nullptr restores the immediate one.
void SetDispatcher(Dispatcher* dispatcher);

} // namespace tvx::core
