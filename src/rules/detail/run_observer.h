// What a run tells its observer, and the observer that ignores it.
//
// A run reports each of its decisions to an observer (the settlement witness
// of the add-one completion, the recorders of explanations). The hooks are
// a contract: every observer derives from RunObserver and is final, so that
// a hook spelt wrongly or with other arguments fails to build (`override`),
// an observer that leaves a hook out fails to build unless it derives from
// IgnoringObserver on purpose, and the engine, which holds the observer by
// its final type, calls each hook directly, without a virtual call.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "interned_election.h"

namespace zuvenk::detail {

class RunObserver {
public:
    // A candidate whose backing is below its cost leaves the candidate map.
    virtual void dropped(std::uint32_t candidate, EntryRange list, double cost, double backing) = 0;
    // An affordable candidate, its list sorted (or its sort noted), before its score.
    virtual void evaluated(std::uint32_t candidate, EntryRange list, double cost, double opening, double backing,
                           const std::vector<double>& budgets) = 0;
    // The best list of a pass and its score, before break_ties narrows it;
    // `budgets` are those of the pass's start.
    virtual void tied(const std::vector<std::uint32_t>& best, double best_score,
                      const std::vector<double>& budgets) = 0;
    // A tie that break_ties left standing, decided for `chosen` (Ties::listed);
    // `round` is the 1-based pass.
    virtual void tie_decided(std::uint32_t round, const std::vector<std::uint32_t>& tied, std::uint32_t chosen) = 0;
    // The pass's winner, before its supporters are charged: `budgets` are those of the pass's start.
    virtual void funded(std::uint32_t winner, double best_score, const std::vector<double>& budgets) = 0;
    // One supporter of the winner charged: its budget before and after, and its share of the price.
    virtual void charged(const Entry& entry, double before, double after, double share) = 0;
    // The run ends: no candidate left, or a pass that funds nothing.
    virtual void ended(const std::vector<double>& budgets) = 0;

protected:
    ~RunObserver() = default;
};

// Every hook ignored: the base of observers that watch only some decisions.
class IgnoringObserver : public RunObserver {
public:
    void dropped(std::uint32_t, EntryRange, double, double) override {}
    void evaluated(std::uint32_t, EntryRange, double, double, double, const std::vector<double>&) override {}
    void tied(const std::vector<std::uint32_t>&, double, const std::vector<double>&) override {}
    void tie_decided(std::uint32_t, const std::vector<std::uint32_t>&, std::uint32_t) override {}
    void funded(std::uint32_t, double, const std::vector<double>&) override {}
    void charged(const Entry&, double, double, double) override {}
    void ended(const std::vector<double>&) override {}

protected:
    ~IgnoringObserver() = default;
};

// The observer of a run that nobody watches.
class Unwatched final : public IgnoringObserver {};

// An observer whose hooks are followed by those of a second one, reached
// through RunObserver's virtual hooks (none: the first alone).
template <class First>
class AlsoWatched final : public RunObserver {
public:
    AlsoWatched(First& first, RunObserver* second) : first_(first), second_(second) {}

    void dropped(std::uint32_t candidate, EntryRange list, double cost, double backing) override {
        first_.dropped(candidate, list, cost, backing);
        if (second_ != nullptr) second_->dropped(candidate, list, cost, backing);
    }
    void evaluated(std::uint32_t candidate, EntryRange list, double cost, double opening, double backing,
                   const std::vector<double>& budgets) override {
        first_.evaluated(candidate, list, cost, opening, backing, budgets);
        if (second_ != nullptr) second_->evaluated(candidate, list, cost, opening, backing, budgets);
    }
    void tied(const std::vector<std::uint32_t>& best, double best_score, const std::vector<double>& budgets) override {
        first_.tied(best, best_score, budgets);
        if (second_ != nullptr) second_->tied(best, best_score, budgets);
    }
    void tie_decided(std::uint32_t round, const std::vector<std::uint32_t>& tied, std::uint32_t chosen) override {
        first_.tie_decided(round, tied, chosen);
        if (second_ != nullptr) second_->tie_decided(round, tied, chosen);
    }
    void funded(std::uint32_t winner, double best_score, const std::vector<double>& budgets) override {
        first_.funded(winner, best_score, budgets);
        if (second_ != nullptr) second_->funded(winner, best_score, budgets);
    }
    void charged(const Entry& entry, double before, double after, double share) override {
        first_.charged(entry, before, after, share);
        if (second_ != nullptr) second_->charged(entry, before, after, share);
    }
    void ended(const std::vector<double>& budgets) override {
        first_.ended(budgets);
        if (second_ != nullptr) second_->ended(budgets);
    }

private:
    First& first_;
    RunObserver* second_;
};

template <class Observer>
constexpr bool is_run_observer_v = std::is_base_of_v<RunObserver, Observer> && std::is_final_v<Observer>;

}  // namespace zuvenk::detail
