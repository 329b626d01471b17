// Runs a computation without the interpreter lock, stoppable by Ctrl-C.
//
// The computation runs on a worker thread while the calling thread, without
// the lock, waits for it; every few hundredths of a second the calling thread
// takes the lock and lets the interpreter run its signal handlers. When one
// raises (KeyboardInterrupt on Ctrl-C), the computation is asked to stop at
// its next check, and the exception reaches the caller.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "detail/cancellation.h"

namespace zuvenk::bindings {

// `compute(cancellation)` returns the result; its exceptions reach the caller.
template <class Compute>
auto call_interruptibly(Compute compute) -> decltype(compute(detail::Cancellation{})) {
    using Result = decltype(compute(detail::Cancellation{}));
    constexpr auto kSignalCheckInterval = std::chrono::milliseconds(20);

    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable finished_signal;
    bool finished = false;
    std::optional<Result> result;
    std::exception_ptr failure;

    pybind11::gil_scoped_release without_lock;
    std::thread worker([&] {
        try {
            result.emplace(compute(detail::Cancellation(&cancel)));
        } catch (const detail::Cancelled&) {
            // Only a pending Python exception asks for this; it is raised below.
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        finished_signal.notify_one();
    });

    bool interrupted = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished_signal.wait_for(lock, kSignalCheckInterval, [&] { return finished; })) {
            lock.unlock();
            {
                pybind11::gil_scoped_acquire with_lock;
                interrupted = PyErr_CheckSignals() != 0;
            }
            lock.lock();
            if (interrupted) break;
        }
    }
    if (interrupted) cancel.store(true, std::memory_order_relaxed);
    worker.join();

    pybind11::gil_scoped_acquire with_lock;
    if (interrupted) throw pybind11::error_already_set();
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

}  // namespace zuvenk::bindings
