// The memo of shared steps (run_memo.h): a reference per share met, with the
// bounds within which the changed project stays out of it (kept_out.h).
#include "run_memo.h"

#include <algorithm>
#include <cfloat>
#include <exception>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine.h"
#include "kept_out.h"
#include "run_observer.h"
#include "unresolved_tie.h"

namespace zuvenk::detail {

BallotArrays OwnedBallots::view() const {
    BallotArrays arrays;
    arrays.voters = offsets.empty() ? 0 : offsets.size() - 1;
    arrays.offsets = offsets.data();
    arrays.chosen = chosen.data();
    arrays.utilities = has_utilities ? utilities.data() : nullptr;
    return arrays;
}

OwnedBallots with_added(const BallotArrays& ballots, std::uint32_t project, std::uint64_t added, double handed) {
    OwnedBallots more;
    const std::uint64_t entries = ballots.voters == 0 ? 0 : ballots.offsets[ballots.voters];
    more.offsets.assign(ballots.offsets, ballots.offsets + ballots.voters + 1);
    more.chosen.assign(ballots.chosen, ballots.chosen + entries);
    for (std::uint64_t i = 0; i < added; ++i) more.offsets.push_back(more.offsets.back() + 1);
    more.chosen.insert(more.chosen.end(), added, project);
    if (ballots.utilities != nullptr || handed != 1.0) {
        if (ballots.utilities != nullptr) more.utilities.assign(ballots.utilities, ballots.utilities + entries);
        else more.utilities.assign(entries, 1.0);
        more.utilities.insert(more.utilities.end(), added, handed);
        more.has_utilities = true;
    }
    return more;
}

namespace {

// Feeds each pass of a run that may leave the project out to its bounds:
// its supporters' budgets at the pass's start.
template <class Model>
class KeptOutObserver final : public IgnoringObserver {
public:
    KeptOutObserver(const std::vector<std::uint32_t>& supporters, KeptOut<Model>& kept)
        : supporters_(supporters), kept_(kept) {}

    void funded(std::uint32_t, double best_score, const std::vector<double>& budgets) override {
        if (!kept_.settled()) kept_.pass(gather(budgets), best_score);
    }
    void ended(const std::vector<double>& budgets) override {
        if (!kept_.settled()) kept_.end(gather(budgets));
    }

private:
    std::vector<double>& gather(const std::vector<double>& budgets) {
        gathered_.clear();
        for (const std::uint32_t voter : supporters_) gathered_.push_back(budgets[voter]);
        return gathered_;
    }

    const std::vector<std::uint32_t>& supporters_;
    KeptOut<Model>& kept_;
    std::vector<double> gathered_;
};

// The outcome of the run at one share with the project left out, and the
// bounds within which it stays out.
struct Reference {
    bool usable = false;
    IdList outcome;
    double cost_from = 0.0;
    std::int64_t supporters_up_to = -1;
};

}  // namespace

struct RunMemo::Memo {
    virtual ~Memo() = default;
    // The steps of one decision, with the project at `cost` and `added` supporters more.
    virtual Decision decide(const Procedure& procedure, const BallotArrays& arrays, const IdList& projects,
                            const CostMap& cost, double total_budget, bool ties_listed, double changed_cost,
                            std::uint64_t added, Cancellation cancellation) = 0;
    std::size_t runs = 0;
    std::size_t known = 0;
};

namespace {

template <class Model>
class MemoOf final : public RunMemo::Memo {
public:
    // `supporters`: the project's supporters, as indices of the ballots.
    MemoOf(const IdList& projects, const CostMap& cost, const BallotArrays& ballots, const std::string& project,
           std::vector<std::uint32_t> supporters, bool ties_listed)
        : projects_(projects),
          cost_(cost),
          ballots_(ballots),
          project_(project),
          supporters_(std::move(supporters)),
          voters_(static_cast<double>(ballots.voters)),
          own_cost_(cost.at(project)),
          ties_(tie_handling(ties_listed)) {}

    Decision decide(const Procedure& procedure, const BallotArrays& arrays, const IdList& projects,
                    const CostMap& cost, double total_budget, bool ties_listed, double changed_cost,
                    std::uint64_t added, Cancellation cancellation) override {
        Steps steps(*this, static_cast<double>(arrays.voters), changed_cost, added, cancellation);
        return decision_of_ballots(procedure, arrays, projects, cost, total_budget, ties_listed, cancellation,
                                   steps);
    }

private:
    // One decision's steps: known from a reference where the change lies
    // within its bounds; a step made where none is known yet is watched,
    // and becomes the reference when it leaves the project out, or is
    // followed by a reference run made with the project left out.
    class Steps final : public SharedSteps {
    public:
        Steps(MemoOf& memo, double voters, double changed_cost, std::uint64_t added, Cancellation cancellation)
            : memo_(memo), voters_(voters), changed_cost_(changed_cost), added_(added), cancellation_(cancellation) {}

        const IdList* known(double budget) override {
            const auto& references = memo_.references(change());
            const auto found = references.find(budget / voters_);
            if (found == references.end() || !found->second.usable) return nullptr;
            const Reference& reference = found->second;
            const bool kept_out = added_ > 0 ? static_cast<std::int64_t>(added_) <= reference.supporters_up_to
                                             : changed_cost_ >= reference.cost_from;
            if (!kept_out) return nullptr;
            ++memo_.known;
            return &reference.outcome;
        }

        RunObserver* watcher(double budget) override {
            const double share = budget / voters_;
            watched_.reset();
            if (memo_.references(change()).count(share) != 0) return nullptr;
            kept_.emplace(change(), memo_.own_cost_, share);
            watched_.emplace(memo_.supporters_, *kept_);
            return &*watched_;
        }

        void made(double budget, const IdList& outcome) override {
            if (!watched_) return;
            watched_.reset();
            const double share = budget / voters_;
            if (std::find(outcome.begin(), outcome.end(), memo_.project_) == outcome.end()) {
                memo_.references(change())[share] =
                    Reference{true, outcome, kept_->cost_from(), kept_->supporters_up_to()};
                return;
            }
            // A share met once is often never met again (the highest raises of
            // one decision): the reference run waits for a second visit.
            if (!memo_.funded_at(change()).insert(share).second) memo_.make_reference(share, change(), cancellation_);
        }

    private:
        typename KeptOut<Model>::Change change() const {
            return added_ > 0 ? KeptOut<Model>::Change::supporters : KeptOut<Model>::Change::cost;
        }

        MemoOf& memo_;
        double voters_, changed_cost_;
        std::uint64_t added_;
        Cancellation cancellation_;
        std::optional<KeptOut<Model>> kept_;
        std::optional<KeptOutObserver<Model>> watched_;
    };

    using Change = typename KeptOut<Model>::Change;

    // The references found for one kind of change, by share.
    std::unordered_map<double, Reference>& references(Change change) {
        return change == Change::cost ? for_cost_ : for_supporters_;
    }

    // The shares whose watched step funded the project, by kind of change.
    std::unordered_set<double>& funded_at(Change change) {
        return change == Change::cost ? funded_for_cost_ : funded_for_supporters_;
    }

    // The run at a share with the project unaffordable at every budget,
    // whose passes are those of every run that leaves it out.
    void make_reference(double share, Change change, Cancellation cancellation) {
        Reference& reference = references(change)[share];
        // The reference run must start every voter at exactly this share.
        const double budget = share * voters_;
        if (!(budget / voters_ == share) || !(share > 0.0)) return;
        if (!election_) {
            CostMap cost = cost_;
            cost[project_] = DBL_MAX;  // no backing reaches the largest double
            election_.emplace(intern_ballots<typename Model::Supporters>(projects_, cost, ballots_));
            scratch_.options.ties = ties_;
        }
        KeptOut<Model> kept(change, own_cost_, share);
        KeptOutObserver<Model> observer(supporters_, kept);
        scratch_.cancellation = cancellation;
        ++runs;
        try {
            reference.outcome = run_engine<Model>(*election_, budget, scratch_, observer);
        } catch (const std::exception&) {
            election_->restore_order(scratch_.sorted);
            return;  // a tie that stands: no reference
        } catch (...) {
            election_->restore_order(scratch_.sorted);
            references(change).erase(share);
            throw;
        }
        election_->restore_order(scratch_.sorted);
        reference.cost_from = kept.cost_from();
        reference.supporters_up_to = kept.supporters_up_to();
        reference.usable = true;
    }

    const IdList& projects_;
    const CostMap& cost_;
    BallotArrays ballots_;
    const std::string& project_;
    std::vector<std::uint32_t> supporters_;
    double voters_;
    double own_cost_;
    Ties ties_;
    std::optional<InternedElection<typename Model::Supporters>> election_;  // made at the first reference run
    RunScratch scratch_;
    std::unordered_map<double, Reference> for_cost_, for_supporters_;
    std::unordered_set<double> funded_for_cost_, funded_for_supporters_;
};

// The project's supporters, as ballot indices, when its list would hold
// utilities 1.0 only: the case of the argument (kept_out.h).
std::optional<std::vector<std::uint32_t>> unit_supporters(const BallotArrays& ballots, std::uint32_t project) {
    std::vector<std::uint32_t> supporters;
    for (std::size_t v = 0; v < ballots.voters; ++v)
        for (std::uint64_t k = ballots.offsets[v]; k < ballots.offsets[v + 1]; ++k) {
            if (ballots.chosen[k] != project) continue;
            const double utility = ballots.utilities ? ballots.utilities[k] : 1.0;
            if (utility == 0.0) continue;
            if (utility != 1.0) return std::nullopt;
            supporters.push_back(static_cast<std::uint32_t>(v));
        }
    if (supporters.empty()) return std::nullopt;
    return supporters;
}

}  // namespace

RunMemo::RunMemo(const Procedure& procedure, IdList projects, CostMap cost, const BallotArrays& ballots,
                 double total_budget, std::string project, bool ties_listed, double handed)
    : procedure_(procedure),
      projects_(std::move(projects)),
      cost_(std::move(cost)),
      ballots_(ballots),
      total_budget_(total_budget),
      project_(std::move(project)),
      ties_listed_(ties_listed),
      handed_(handed) {
    procedure_.fill = nullptr;
    const auto listed = std::find(projects_.begin(), projects_.end(), project_);
    if (listed == projects_.end()) throw std::invalid_argument("the project changed is not one of projects");
    project_index_ = static_cast<std::uint32_t>(listed - projects_.begin());
    if (procedure_.completion == CompletionKind::none || !(cost_.at(project_) > 0.0)) return;
    auto supporters = unit_supporters(ballots_, project_index_);
    if (!supporters) return;
    with_ballot_model(procedure_.model, [&](auto model) {
        using Model = decltype(model);
        memo_ = std::make_unique<MemoOf<Model>>(projects_, cost_, ballots_, project_, std::move(*supporters),
                                                ties_listed_);
    });
}

RunMemo::~RunMemo() = default;

bool RunMemo::applies() const { return memo_ != nullptr; }

std::size_t RunMemo::reference_runs() const { return memo_ ? memo_->runs : 0; }

std::size_t RunMemo::known_steps() const { return memo_ ? memo_->known : 0; }

Decision RunMemo::decision(std::optional<double> project_cost, std::uint64_t added, const Votes* fill_votes,
                           Cancellation cancellation) {
    const std::lock_guard<std::mutex> lock(deciding_);
    Procedure procedure = procedure_;
    procedure.fill = fill_votes;
    CostMap cost = cost_;
    if (project_cost) cost[project_] = *project_cost;
    const double own_cost = cost_.at(project_);
    const OwnedBallots ballots = added > 0 ? with_added(ballots_, project_index_, added, handed_) : OwnedBallots{};
    const BallotArrays arrays = added > 0 ? ballots.view() : ballots_;
    const bool one_change = !project_cost || *project_cost == own_cost || added == 0;
    if (!memo_ || !one_change || (added > 0 && handed_ != 1.0))
        return decision_of_ballots(procedure, arrays, projects_, cost, total_budget_, ties_listed_, cancellation);

    return memo_->decide(procedure, arrays, projects_, cost, total_budget_, ties_listed_, cost.at(project_), added,
                         cancellation);
}

}  // namespace zuvenk::detail
