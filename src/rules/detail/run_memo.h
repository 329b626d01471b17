// Decisions of one election again and again with one project changed (its
// cost, or new voters who vote for it alone), as the searches for a
// project's whole-procedure figures make them, with the runs they share
// made once.
//
// Each decision's completion makes a run at every raise, and the runs at one
// share per voter are the same in every decision of a search where the
// project stays out of them (kept_out.h): new voters who vote for the
// project alone only hold the same share. So the memo keeps, for each share
// met, a reference: the outcome of a run there that leaves the project out,
// with the least cost, or the most added supporters, with which the project
// surely stays out of it. A step made at a share without a reference is
// watched: when its run leaves the project out, it is the reference; when it
// funds the project for the second time there, a reference run is made with
// the project unaffordable. A later
// decision takes the reference's outcome for its step at that share when its
// change lies within the bound, and makes the run otherwise
// (decision_of_ballots with shared steps, decision.h). Where the argument
// does not apply (a project whose list is not of utilities 1.0, supporters
// handed another utility, no completion, both changes at once), every
// decision is made in full.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../equal_shares.h"
#include "ballot_election.h"
#include "cancellation.h"
#include "decision.h"

namespace zuvenk::detail {

// A ballot table with ballots added after those of another.
struct OwnedBallots {
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint32_t> chosen;
    std::vector<double> utilities;  // empty: 1.0 for every entry
    bool has_utilities = false;

    BallotArrays view() const;
};

// `ballots` with `added` more ballots, each naming only `project` (an index
// into projects) and handing it `handed`.
OwnedBallots with_added(const BallotArrays& ballots, std::uint32_t project, std::uint64_t added, double handed);

class RunMemo {
public:
    // `procedure`'s fill is ignored: each decision names its own. The
    // ballots' arrays are read in place: they must stay alive and unchanged
    // while the memo lives.
    RunMemo(const Procedure& procedure, IdList projects, CostMap cost, const BallotArrays& ballots,
            double total_budget, std::string project, bool ties_listed, double handed);
    ~RunMemo();
    RunMemo(const RunMemo&) = delete;
    RunMemo& operator=(const RunMemo&) = delete;

    // The procedure's decision with the project at `project_cost` (none: its
    // own) and `added` new voters voting for it alone, with the greedy fill
    // by `fill_votes` where given: what decision_of_ballots gives for that
    // election. Only one of the two changes is made at a time: a decision
    // with both makes every run.
    Decision decision(std::optional<double> project_cost, std::uint64_t added, const Votes* fill_votes,
                      Cancellation cancellation);

    // Whether decisions may take runs from the memo (tests).
    bool applies() const;
    // Reference runs made so far, and the steps of decisions taken from them (tests and benchmarks).
    std::size_t reference_runs() const;
    std::size_t known_steps() const;

    struct Memo;

private:
    Procedure procedure_;
    IdList projects_;
    CostMap cost_;
    BallotArrays ballots_;
    double total_budget_;
    std::string project_;
    std::uint32_t project_index_ = 0;
    bool ties_listed_;
    double handed_;
    std::unique_ptr<Memo> memo_;  // none: the argument does not apply
    std::mutex deciding_;         // one decision at a time: callers may run without the interpreter lock
};

}  // namespace zuvenk::detail
