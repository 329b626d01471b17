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

// Joins the worker when the calling thread unwinds before it could: at
// interpreter exit, a daemon thread that takes the interpreter lock back is
// ended by a forced unwind, and a joinable std::thread destroyed on the way
// would abort the process. The worker is asked to stop first, and stops at
// its next check.
class JoinOnUnwind {
public:
    JoinOnUnwind(std::thread& worker, std::atomic<bool>& cancel) : worker_(worker), cancel_(cancel) {}
    JoinOnUnwind(const JoinOnUnwind&) = delete;
    JoinOnUnwind& operator=(const JoinOnUnwind&) = delete;
    ~JoinOnUnwind() {
        if (!worker_.joinable()) return;
        cancel_.store(true, std::memory_order_relaxed);
        worker_.join();
    }

private:
    std::thread& worker_;
    std::atomic<bool>& cancel_;
};

// `compute(cancellation)` returns the result; its exceptions reach the caller.
// The lock is released and taken back by hand, not by pybind11's scoped
// guards: a guard's destructor taking the lock back while a forced unwind is
// under way would end the thread a second time.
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

    PyThreadState* thread_state = PyEval_SaveThread();
    std::thread worker([&] {
        try {
            result.emplace(compute(detail::Cancellation(&cancel)));
        } catch (const detail::Cancelled&) {
            // Only a pending Python exception, or the caller's unwinding, asks for this.
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        finished_signal.notify_one();
    });
    JoinOnUnwind join_on_unwind(worker, cancel);

    bool interrupted = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished_signal.wait_for(lock, kSignalCheckInterval, [&] { return finished; })) {
            lock.unlock();
            PyEval_RestoreThread(thread_state);
            interrupted = PyErr_CheckSignals() != 0;
            thread_state = PyEval_SaveThread();
            lock.lock();
            if (interrupted) break;
        }
    }
    if (interrupted) cancel.store(true, std::memory_order_relaxed);
    worker.join();

    PyEval_RestoreThread(thread_state);
    if (interrupted) throw pybind11::error_already_set();
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

}  // namespace zuvenk::bindings
