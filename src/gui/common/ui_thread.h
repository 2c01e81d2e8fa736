#pragma once

#include "core/dispatch.h"

#include <functional>
#include <memory>

namespace tvx::gui {

// Runs work on the thread of the Qt event loop and waits for it; at once when already there or when no
// application object exists. An exception thrown by the work reaches the caller. Once the event loop is
// ending, waiting callers are let go and work that has not started is dropped, so no thread is left
// waiting for a loop that will not run again.
void RunOnUiThread(const std::function<void()>& work);

// core::Dispatcher over the Qt event loop (the player's ticks). Made on the user-interface thread.
class QtDispatcher : public core::Dispatcher {
public:
    QtDispatcher();
    ~QtDispatcher() override;
    QtDispatcher(const QtDispatcher&) = delete;
    QtDispatcher& operator=(const QtDispatcher&) = delete;

    // Lets every waiting caller go and drops later work; also happens when the application quits.
    void shutdown();

    struct Gate;

protected:
    void onRunOnUiThread(const std::function<void()>& work) override;
    void onPost(std::function<void()> work) override;

private:
    std::shared_ptr<Gate> m_gate;
};

// The dispatcher of the windows' players, made on first use, which must come after the application
// object. The editor installs it as the process's dispatcher too, so engine work and players share it.
QtDispatcher& UiDispatcher();

} // namespace tvx::gui
