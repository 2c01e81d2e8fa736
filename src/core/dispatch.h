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

protected:
    virtual void onRunOnUiThread(const std::function<void()>& work) = 0;
};

class ImmediateDispatcher : public Dispatcher {
protected:
    void onRunOnUiThread(const std::function<void()>& work) override { work(); }
};

Dispatcher& CurrentDispatcher();
// Installs a dispatcher (not owned); nullptr restores the immediate one.
void SetDispatcher(Dispatcher* dispatcher);

} // namespace tvx::core
