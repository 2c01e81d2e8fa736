#include "gui/common/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace tvx::gui {

struct QtDispatcher::Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;

    void close()
    {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        changed.notify_all();
    }
};

namespace {

struct Job {
    bool done = false;
    std::exception_ptr error;
};

bool onUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void postAndWait(const std::shared_ptr<QtDispatcher::Gate>& gate, const std::function<void()>& work)
{
    if (onUiThread()) {
        work();
        return;
    }
    auto job = std::make_shared<Job>();
    {
        std::lock_guard lock(gate->mutex);
        if (gate->closed)
            return;
    }
    // The posted call and close() both run on the user-interface thread, so once the call has seen the
    // gate open, the caller (and the work it refers to) is still waiting for it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [gate, job, &work] {
            {
                std::lock_guard lock(gate->mutex);
                if (gate->closed)
                    return;
            }
            std::exception_ptr error;
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(gate->mutex);
                job->done = true;
                job->error = error;
            }
            gate->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return job->done || gate->closed; });
    if (job->done && job->error)
        std::rethrow_exception(job->error);
}

std::shared_ptr<QtDispatcher::Gate> closeOnQuit(std::shared_ptr<QtDispatcher::Gate> gate)
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        std::weak_ptr<QtDispatcher::Gate> weak = gate;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak] {
            if (auto alive = weak.lock())
                alive->close();
        });
        QObject::connect(app, &QObject::destroyed, [weak] {
            if (auto alive = weak.lock())
                alive->close();
        });
    }
    return gate;
}

std::shared_ptr<QtDispatcher::Gate> sharedGate()
{
    // Tied to the application object that existed at first use; a later application gets a fresh gate.
    static std::mutex mutex;
    static std::shared_ptr<QtDispatcher::Gate> gate;
    static const QCoreApplication* owner = nullptr;
    std::lock_guard lock(mutex);
    if (!gate || owner != QCoreApplication::instance()) {
        gate = std::make_shared<QtDispatcher::Gate>();
        owner = QCoreApplication::instance();
        closeOnQuit(gate);
    }
    return gate;
}

} // namespace

void RunOnUiThread(const std::function<void()>& work)
{
    if (onUiThread()) {
        work();
        return;
    }
    postAndWait(sharedGate(), work);
}

QtDispatcher::QtDispatcher() : m_gate(closeOnQuit(std::make_shared<Gate>())) {}

QtDispatcher::~QtDispatcher()
{
    shutdown();
}

void QtDispatcher::shutdown()
{
    m_gate->close();
}

QtDispatcher& UiDispatcher()
{
    // Never destroyed: a timer's worker may still hold it while the program's statics go away.
    static QtDispatcher* dispatcher = new QtDispatcher();
    return *dispatcher;
}

void QtDispatcher::onRunOnUiThread(const std::function<void()>& work)
{
    postAndWait(m_gate, work);
}

void QtDispatcher::onPost(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        work();
        return;
    }
    {
        std::lock_guard lock(m_gate->mutex);
        if (m_gate->closed)
            return; // dropped unrun, as the loop will not run again
    }
    // Pending calls that the loop never runs are deleted with it, and work with them.
    QMetaObject::invokeMethod(
        app,
        [gate = m_gate, work = std::move(work)] {
            {
                std::lock_guard lock(gate->mutex);
                if (gate->closed)
                    return;
            }
            try {
                work();
            } catch (...) {
                // Nobody waits for posted work to hear of its failure.
            }
        },
        Qt::QueuedConnection);
}

} // namespace tvx::gui
