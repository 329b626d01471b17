// An election interned straight from a ballot table, for the zuvenk
// package's module: ballots of distinct voters, in flat arrays, rather than
// maps of supporter lists keyed by strings.
//
// It is the election that intern_election() makes from the maps that the
// package would build from the same table: voters in ballot order (voter i
// holds budget index i, as the i-th distinct voter does there), each
// project's supporters in ballot order, candidates in `projects` order, and
// the candidate map's order from a real hash map filled as set-up fills it.
// Every list is interned at once. A ballot's entry whose utility is 0 is no
// support and is left out, as the package leaves it out of the maps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "../equal_shares.h"
#include "interned_election.h"
#include "package_only.h"

namespace zuvenk::detail {

struct BallotArrays {
    std::size_t voters = 0;                 // ballot i is voter i; the voters are distinct
    const std::uint64_t* offsets = nullptr;  // voters + 1 of them: ballot i names chosen[offsets[i]:offsets[i + 1]]
    const std::uint32_t* chosen = nullptr;   // indices into `projects`
    const double* utilities = nullptr;       // beside chosen; none: 1.0 for every entry
};

// Fails with std::invalid_argument on arrays that do not fit together, or a
// project listed twice in `projects`, and with std::out_of_range
// ("unordered_map::at") on a project without a cost, as set-up does.
template <class Supporters>
InternedElection<Supporters> intern_ballots(const IdList& projects, const CostMap& cost, const BallotArrays& ballots) {
    const std::size_t entry_count = ballots.voters == 0 ? 0 : static_cast<std::size_t>(ballots.offsets[ballots.voters]);
    InternedElection<Supporters> election(0);
    election.voter_entries = ballots.voters;
    election.voter_count = static_cast<std::uint32_t>(ballots.voters);
    election.budget_indices = ballots.voters;

    // Each project's entries, counted and then placed in ballot order.
    std::vector<std::uint64_t> starts(projects.size() + 1, 0);
    const auto utility_of = [&](std::size_t k) { return ballots.utilities ? ballots.utilities[k] : 1.0; };
    for (std::size_t v = 0; v < ballots.voters; ++v) {
        if (ballots.offsets[v] > ballots.offsets[v + 1] || ballots.offsets[v + 1] > entry_count)
            throw std::invalid_argument("ballot offsets out of order");
        for (std::uint64_t k = ballots.offsets[v]; k < ballots.offsets[v + 1]; ++k) {
            if (ballots.chosen[k] >= projects.size()) throw std::invalid_argument("a ballot names no listed project");
            starts[ballots.chosen[k] + 1] += utility_of(k) != 0.0;
        }
    }
    for (std::size_t p = 0; p < projects.size(); ++p) starts[p + 1] += starts[p];
    // The lists are placed in the election's own array and those of projects
    // that are no candidates squeezed out in place: at national scale one
    // copy of every entry is all the memory there is to spare.
    std::vector<Entry>& entries = election.entries;
    entries.resize(starts.back());
    // Ballots without utilities hand 1.0 everywhere: no utility is kept.
    std::vector<double>& utilities = election.utilities;
    if (ballots.utilities != nullptr) utilities.resize(starts.back());
    std::vector<std::uint64_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t v = 0; v < ballots.voters; ++v)
        for (std::uint64_t k = ballots.offsets[v]; k < ballots.offsets[v + 1]; ++k) {
            const double u = utility_of(k);
            if (u == 0.0) continue;
            const std::uint32_t p = ballots.chosen[k];
            entries[next[p]] = Entry{static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(next[p] - starts[p])};
            if (!utilities.empty()) utilities[next[p]] = u;
            ++next[p];
        }
    next.clear();
    next.shrink_to_fit();

    std::unordered_map<std::string, std::uint32_t> candidate_map;
    std::uint64_t kept = 0;  // entries of the candidates so far, from the front
    for (std::size_t p = 0; p < projects.size(); ++p) {
        const double c = cost.at(projects[p]);
        if (candidate_map.count(projects[p]) != 0) throw std::invalid_argument("a project listed twice");
        if (!(c > 0.0)) continue;
        double opening = 0.0;
        for (std::uint64_t k = starts[p]; k < starts[p + 1]; ++k) opening += utilities.empty() ? 1.0 : utilities[k];
        if (starts[p] == starts[p + 1] || !(opening > 0.0)) continue;
        const auto index = static_cast<std::uint32_t>(election.candidates.size());
        election.candidates.push_back(
            Candidate{&projects[p], c, opening, static_cast<std::uint32_t>(starts[p + 1] - starts[p])});
        election.lists.push_back(nullptr);  // interned below: never read
        election.candidates.back().begin = static_cast<std::uint32_t>(kept);
        // kept <= starts[p]: a copy towards the front, in order.
        std::copy(entries.begin() + static_cast<std::ptrdiff_t>(starts[p]),
                  entries.begin() + static_cast<std::ptrdiff_t>(starts[p + 1]),
                  entries.begin() + static_cast<std::ptrdiff_t>(kept));
        if (!utilities.empty())
            std::copy(utilities.begin() + static_cast<std::ptrdiff_t>(starts[p]),
                      utilities.begin() + static_cast<std::ptrdiff_t>(starts[p + 1]),
                      utilities.begin() + static_cast<std::ptrdiff_t>(kept));
        kept += starts[p + 1] - starts[p];
        candidate_map.emplace(projects[p], index);
    }
    entries.resize(kept);
    if (!utilities.empty()) utilities.resize(kept);
    for (std::uint32_t c = 0; c < election.candidates.size(); ++c)
        election.close_list(c, election.candidates[c].opening);
    election.map_order.reserve(candidate_map.size());
    for (const auto& entry : candidate_map) election.map_order.push_back(entry.second);
    return election;
}

}  // namespace zuvenk::detail
