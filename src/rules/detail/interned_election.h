// An election with every identifier interned once per call.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "../equal_shares.h"
#include "string_index.h"

namespace zuvenk::detail {

[[noreturn]] inline void throw_missing_key() { throw std::out_of_range("unordered_map::at"); }

// One pair of a supporter list: the supporter's budget index, the pair's place
// in the caller's list, and its utility.
struct Entry {
    std::uint32_t voter;
    std::uint32_t position;
    double utility;
};

// A project that set-up entered into the candidate map.
struct Candidate {
    const std::string* id;  // in `projects`
    double cost;
    double opening;  // the sharing measure that every evaluation starts from
    std::uint32_t begin, end;  // its entries
};

template <class Supporters>
struct InternedElection {
    std::size_t voter_entries = 0;   // size of `voters`, duplicates included
    std::uint32_t voter_count = 0;   // distinct voters hold the budget indices below this
    std::uint32_t budget_count = 0;  // then come supporters outside `voters`
    std::vector<Candidate> candidates;  // in set-up order
    std::vector<Supporters*> lists;     // each candidate's list in the utilities it was read from
    // The candidates in the iteration order of the rules' candidate map: a
    // standard hash map filled in set-up order. Equal figures keep this order
    // into the sort of each pass. Erasing from a node-based map unlinks one
    // node and leaves the others in order, so a pass takes this order less the
    // candidates no longer running.
    std::vector<std::uint32_t> map_order;
    std::vector<Entry> entries;  // the candidates' lists, one after another
    // Some project of `projects` would have no list when break_ties sums them.
    bool tie_lookup_fails = false;

    bool is_voter(const Entry& entry) const { return entry.voter < voter_count; }
};

// Set-up: validates `projects` in order, as the rules do, and interns the
// lists of the projects that qualify as candidates.
template <class Model>
InternedElection<typename Model::Supporters> intern_election(const IdList& voters, const IdList& projects,
                                                            const CostMap& cost,
                                                            typename Model::Utilities& utilities) {
    InternedElection<typename Model::Supporters> election;
    election.voter_entries = voters.size();
    StringIndex ids(voters.size());
    for (const auto& v : voters) ids.insert(v);
    election.voter_count = static_cast<std::uint32_t>(ids.size());

    StringIndex seen_projects(projects.size());
    std::unordered_map<std::string, std::uint32_t> candidate_map;
    for (const auto& p : projects) {
        const auto cost_entry = cost.find(p);
        if (cost_entry == cost.end()) throw_missing_key();
        const auto list_entry = utilities.find(p);
        if (!(cost_entry->second > 0.0)) {
            // Only projects with a positive cost receive a list in set-up.
            if (list_entry == utilities.end() && !Model::strict_supporters) election.tie_lookup_fails = true;
            continue;
        }
        if (list_entry == utilities.end()) {
            if (Model::strict_supporters) throw_missing_key();
            continue;  // an empty list: never a candidate
        }
        auto& list = list_entry->second;
        const double opening = Model::sharing_measure(list);
        if (!(opening > 0.0)) continue;
        if (seen_projects.find(p) != StringIndex::npos) continue;  // a repeated id writes the same values
        seen_projects.insert(p);

        const auto index = static_cast<std::uint32_t>(election.candidates.size());
        const auto begin = static_cast<std::uint32_t>(election.entries.size());
        for (std::uint32_t position = 0; position < list.size(); ++position)
            election.entries.push_back(Entry{ids.insert(list[position].first), position,
                                             static_cast<double>(list[position].second)});
        election.candidates.push_back(
            Candidate{&p, cost_entry->second, opening, begin, static_cast<std::uint32_t>(election.entries.size())});
        election.lists.push_back(&list);
        candidate_map.emplace(p, index);
    }
    election.budget_count = static_cast<std::uint32_t>(ids.size());
    election.map_order.reserve(candidate_map.size());
    for (const auto& entry : candidate_map) election.map_order.push_back(entry.second);
    return election;
}

}  // namespace zuvenk::detail
