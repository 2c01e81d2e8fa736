#include "core/dispatch.h"

namespace tvx::core {

namespace {
Dispatcher* g_dispatcher = nullptr;
}

Dispatcher& CurrentDispatcher()
{
    static ImmediateDispatcher immediate;
    return g_dispatcher ? *g_dispatcher : immediate;
}

void SetDispatcher(Dispatcher* dispatcher)
{
    g_dispatcher = dispatcher;
}

} // namespace tvx::core
