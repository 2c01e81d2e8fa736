#pragma once

#include <cstddef>
#include <functional>

namespace tvx::core {

// How many threads parallel work uses: the machine's cores, at least 1.
std::size_t WorkerCount();

// Runs work(i) for every i below count on up to WorkerCount() threads (this one among them) and returns
// when all are done. The first exception a call throws is rethrown here once every started call has
// ended; calls not yet started then do not start.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work);

} // namespace tvx::core
