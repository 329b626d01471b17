// The observer that records the ties a run decided by listing.
#pragma once

#include <cstdint>
#include <vector>

#include "package_only.h"
#include "run_observer.h"

namespace zuvenk::detail {

class TieRecorder final : public IgnoringObserver {
public:
    struct Tie {
        std::uint32_t round;  // the 1-based pass
        std::vector<std::uint32_t> tied;
        std::uint32_t chosen;
    };

    void tie_decided(std::uint32_t round, const std::vector<std::uint32_t>& tied, std::uint32_t chosen) override {
        ties_.push_back({round, tied, chosen});
    }
    const std::vector<Tie>& ties() const { return ties_; }

private:
    std::vector<Tie> ties_;
};

}  // namespace zuvenk::detail
