// Watches the runs of an add-one completion for the arguments of settlement.h.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "../equal_shares.h"
#include "utility_models.h"
#include "interned_election.h"
#include "settlement.h"
#include "supporter_sort.h"
#include "run_observer.h"

namespace zuvenk::detail {

// `Model` weighs each entry as the rule does (utility_models.h).
template <class Model>
class SettlementWitness final : public IgnoringObserver {
public:
    using Election = InternedElection<typename Model::Supporters>;

    // Reads only order-free facts of the election's interned lists.
    explicit SettlementWitness(const Election& election) : election_(election) {
        traits_.reserve(election.candidates.size());
        input_.reserve(election.candidates.size());
        for (std::uint32_t c = 0; c < election.candidates.size(); ++c) {
            const Span<const Entry> list = election.list_of(c);
            const Candidate& candidate = election.candidates[c];
            const auto weight = weight_of(c);
            traits_.push_back(list_traits(list, [](const Entry& e) { return e.voter; }, weight));
            input_.push_back(
                verdict_of_the_input(list, traits_.back(), candidate.cost, candidate.opening, is_voter(), weight));
        }
    }

    void begin(Watch watch) {
        watch_ = watch;
        verdict_ = Verdict::settles;
        repeats_ = true;
        compared_ = 0;
        if (watch == Watch::step) decisions_.clear();
    }

    // A step's worst decision (settlement.h).
    Verdict verdict() const { return verdict_; }
    // A probe made the step's decisions, each drop by the summation margin.
    bool repeats() const { return repeats_ && compared_ == decisions_.size(); }

    void dropped(std::uint32_t c, EntryRange list, double cost, double backing) override {
        decided(c, DecisionKind::drop);
        if (watch_ == Watch::step) {
            note(drop_verdict(list, cost, is_voter()));
        } else if (watch_ == Watch::probe && !drop_holds_by_margin(cost, backing, list.size())) {
            // A drop with no supporter among `voters` has a backing of zero at every budget.
            repeats_ = repeats_ && drop_verdict(list, cost, is_voter()) == Verdict::settles;
        }
    }

    void evaluated(std::uint32_t c, EntryRange list, double cost, double total_utility, double backing,
                   const std::vector<double>& budgets) override {
        decided(c, DecisionKind::evaluation);
        if (watch_ != Watch::step) return;
        if (input_[c]) return note(*input_[c]);
        // The budgets decide between settles and not yet: nothing to learn
        // once the run is not settled anyway.
        if (verdict_ >= Verdict::not_yet) return;
        note(verdict_of_the_budgets(list, cost, total_utility, backing, is_voter(),
                                    [&](const Entry& e) { return budgets[e.voter]; }, weight_of(c)));
    }

    void tied(const std::vector<std::uint32_t>& best, double /*best_score*/,
              const std::vector<double>& /*budgets*/) override {
        if (watch_ != Watch::step) return;
        note(tie_verdict(best, [&](std::uint32_t c) { return election_.candidates[c].cost; },
                         [&](std::uint32_t c) { return traits_[c]; }));
    }

    void funded(std::uint32_t c, double /*score*/, const std::vector<double>& /*budgets*/) override {
        decided(c, DecisionKind::funding);
    }

private:
    enum DecisionKind : std::uint32_t { drop, evaluation, funding };

    struct IsVoter {
        const Election* election;
        bool operator()(const Entry& e) const { return election->is_voter(e); }
    };
    IsVoter is_voter() const { return IsVoter{&election_}; }
    // What an entry of c's list weighs in its prices, as the model reads its utility.
    auto weight_of(std::uint32_t c) const {
        return [utilities = election_.utilities_of(c)](const Entry& e) {
            return Model::weight(utility_at(utilities, e));
        };
    }

    void note(Verdict v) { verdict_ = worse(verdict_, v); }

    void decided(std::uint32_t c, DecisionKind decision) {
        const std::uint32_t code = c * 3 + decision;
        if (watch_ == Watch::step) {
            decisions_.push_back(code);
        } else if (watch_ == Watch::probe) {
            repeats_ = repeats_ && compared_ < decisions_.size() && decisions_[compared_] == code;
            ++compared_;
        }
    }

    const Election& election_;
    std::vector<ListTraits> traits_;
    std::vector<std::optional<Verdict>> input_;  // per candidate: verdict_of_the_input
    Watch watch_ = Watch::none;
    Verdict verdict_ = Verdict::settles;
    std::vector<std::uint32_t> decisions_;  // of the last step, in order
    std::size_t compared_ = 0;
    bool repeats_ = true;
};

}  // namespace zuvenk::detail
