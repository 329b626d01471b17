// Add-one completion of equal_shares_utils.
#include <unordered_set>

#include "detail/add_one_loop.h"
#include "detail/pass_loop.h"
#include "detail/settlement.h"
#include "equal_shares.h"

using namespace zuvenk;
using namespace zuvenk::detail;

namespace {

// Watches runs for the settlement conditions (settlement.h).
class SettlementWitness {
public:
    SettlementWitness(const IdList& voters, const RealUtilities& utilities) : voters_(voters.begin(), voters.end()) {
        for (const auto& [project, list] : utilities)
            traits_[project] = list_traits(list, [](const auto& p) { return p.first; },
                                           [](const auto& p) { return p.second; });
    }

    void begin_run() { settled_ = true; }
    bool settled() const { return settled_; }

    void dropped(const RealSupporters& list) { settled_ = settled_ && drop_settles(list, [this](const auto& pair) { return voters_.count(pair.first) != 0; }); }

    void evaluated(const std::string& project, const RealSupporters& list, double cost, double total_utility,
                   double backing, const BudgetMap& budgets) {
        settled_ = settled_ &&
                   evaluation_settles(list, traits_of(project), cost, total_utility, backing, [this](const auto& pair) { return voters_.count(pair.first) != 0; },
                                      [&](const auto& p) { return budgets.at(p.first); },
                                      [](const auto& p) { return p.second; });
    }

    void tied(const IdList& best, const CostMap& cost) {
        settled_ = settled_ && tie_settles(best, [&](const std::string& p) { return cost.at(p); },
                                           [&](const std::string& p) { return traits_of(p); });
    }

private:
    ListTraits traits_of(const std::string& project) const {
        const auto it = traits_.find(project);
        return it == traits_.end() ? ListTraits{} : it->second;
    }

    std::unordered_set<std::string> voters_;
    std::unordered_map<std::string, ListTraits> traits_;
    bool settled_ = true;
};

}  // namespace

IdList equal_shares_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                         RealUtilities utilities, double total_budget) {
    SettlementWitness witness(voters, utilities);
    auto run = [&](double budget, bool watch) {
        RealUtilities working = utilities;
        if (!watch) return RunResult{run_passes<WeightedModel>(voters, projects, cost, working, budget), false};
        witness.begin_run();
        IdList outcome = run_passes<WeightedModel>(voters, projects, cost, working, budget, witness);
        return RunResult{std::move(outcome), witness.settled()};
    };
    return complete_add_one(voters, projects, cost, total_budget, run);
}
