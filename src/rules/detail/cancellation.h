// A request, from another thread, to stop a computation.
#pragma once

#include <atomic>

namespace zuvenk::detail {

// Thrown where a computation stops on request. Not a std::exception: only
// callers that passed a flag ask for it, and they catch it by this type.
struct Cancelled {};

// Checked between the passes of a run and between the runs of a completion:
// a relaxed load, nothing measurable beside a pass.
class Cancellation {
public:
    Cancellation() = default;
    explicit Cancellation(const std::atomic<bool>* flag) : flag_(flag) {}

    void check() const {
        if (flag_ != nullptr && flag_->load(std::memory_order_relaxed)) throw Cancelled{};
    }

private:
    const std::atomic<bool>* flag_ = nullptr;
};

}  // namespace zuvenk::detail
