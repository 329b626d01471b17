// The observer of a run that ignores its decisions.
#pragma once

namespace zuvenk::detail {

// Receives the decisions of a run (settlement_witness.h); this one ignores them.
struct Unwatched {
    template <class... Args>
    void dropped(Args&&...) {}
    template <class... Args>
    void evaluated(Args&&...) {}
    template <class... Args>
    void tied(Args&&...) {}
    template <class... Args>
    void funded(Args&&...) {}
    template <class... Args>
    void charged(Args&&...) {}
    template <class... Args>
    void ended(Args&&...) {}
    template <class... Args>
    void tie_decided(Args&&...) {}
};

}  // namespace zuvenk::detail
