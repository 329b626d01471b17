// An election with every identifier interned once per call.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "../equal_shares.h"
#include "string_index.h"

namespace zuvenk::detail {

[[noreturn]] inline void throw_missing_key() { throw std::out_of_range("unordered_map::at"); }

// One pair of a supporter list: the supporter's budget index and the pair's
// place in the caller's list. Its utility is kept apart (utilities_of): at
// national scale, lists of utilities 1.0 keep none, and each entry is half
// the size.
struct Entry {
    std::uint32_t voter;
    std::uint32_t position;
};

// An entry's utility, from its list's utilities by position (none: 1.0).
inline double utility_at(const double* utilities, const Entry& entry) {
    return utilities == nullptr ? 1.0 : utilities[entry.position];
}

// A run of contiguous elements, such as a candidate's entries in their current order.
template <class T>
struct Span {
    T* first;
    T* last;
    T* begin() const { return first; }
    T* end() const { return last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
};
using EntryRange = Span<Entry>;

// A project that set-up entered into the candidate map.
struct Candidate {
    static constexpr std::uint32_t kNotInterned = UINT32_MAX;

    const std::string* id;  // in `projects`
    double cost;
    double opening;  // the sharing measure that every evaluation starts from
    std::uint32_t size;  // number of pairs
    std::uint32_t begin = kNotInterned, end = kNotInterned;  // its entries, once interned
    bool unit_utilities = false;  // every utility is 1.0 (known once interned)
    // Every utility is a whole number from 1 on and their sum is at most 2^53,
    // so that every sum of them, in any order, is exact, and a voter listed
    // twice carries one utility, so that charging its pairs in any order
    // leaves the same budget (known once interned).
    bool whole_utilities = false;
};

// The election with identifiers interned once per call. A candidate's list is
// interned when a pass first examines it: a single run leaves many lists of
// small projects unread.
template <class Supporters>
struct InternedElection {
    explicit InternedElection(std::size_t voters) : ids(voters) {}

    std::size_t voter_entries = 0;  // size of `voters`, duplicates included
    std::uint32_t voter_count = 0;  // distinct voters hold the budget indices below this
    StringIndex ids;                // voters, then supporters outside `voters`
    std::vector<Candidate> candidates;  // in set-up order
    std::vector<Supporters*> lists;     // each candidate's list in the utilities it was read from
    // The candidates in the iteration order of the rules' candidate map: a
    // standard hash map filled in set-up order. Equal figures keep this order
    // into the sort of each pass. Erasing from a node-based map unlinks one
    // node and leaves the others in order, so a pass takes this order less the
    // candidates no longer running.
    std::vector<std::uint32_t> map_order;
    // The interned lists, one after another; room for all of them is
    // reserved, so interning one never moves the others.
    std::vector<Entry> entries;
    // Each list's utilities in its interned order, at the same places as its
    // entries were interned; empty when every utility is 1.0.
    std::vector<double> utilities;
    // Some project of `projects` would have no list when break_ties sums them.
    bool tie_lookup_fails = false;
    // Budget indices so far: voters, then the outsiders met in interned lists.
    std::size_t budget_indices = 0;

private:
    // Per budget index: the last list (candidate + 1) that named it, with its utility there.
    std::vector<std::uint32_t> seen_in_list_;
    std::vector<double> utility_seen_;
    std::vector<Entry> order_buffer_;  // one list in interned order, while restore_order() puts it back

public:

    bool is_voter(const Entry& entry) const { return entry.voter < voter_count; }
    std::size_t budget_count() const { return budget_indices; }

    bool interned(std::uint32_t c) const { return candidates[c].begin != Candidate::kNotInterned; }

    // A candidate's utilities by the positions of its entries; none: all 1.0.
    const double* utilities_of(std::uint32_t c) const {
        return utilities.empty() ? nullptr : utilities.data() + candidates[c].begin;
    }

    // A candidate's interned entries, in their current order.
    EntryRange list_of(std::uint32_t c) {
        return {entries.data() + candidates[c].begin, entries.data() + candidates[c].end};
    }
    Span<const Entry> list_of(std::uint32_t c) const {
        return {entries.data() + candidates[c].begin, entries.data() + candidates[c].end};
    }

    void intern_list(std::uint32_t c) {
        Candidate& candidate = candidates[c];
        const Supporters& list = *lists[c];
        candidate.begin = static_cast<std::uint32_t>(entries.size());
        double sum = 0.0;
        ids.insert_all(
            list.size(), [&](std::size_t i) -> std::string_view { return list[i].first; },
            [&](std::size_t i, std::uint32_t voter) {
                const auto utility = static_cast<double>(list[i].second);
                entries.push_back(Entry{voter, static_cast<std::uint32_t>(i)});
                utilities.push_back(utility);
                sum += utility;
            });
        budget_indices = ids.size();
        close_list(c, sum);
    }

    // Ends the interning of c's list, whose `size` entries were placed in
    // `entries` from its `begin` with utilities summing to `sum`: whether
    // they are all 1.0, or whole numbers that sum exactly, each voter
    // carrying one.
    void close_list(std::uint32_t c, double sum) {
        Candidate& candidate = candidates[c];
        candidate.end = candidate.begin + candidate.size;
        candidate.unit_utilities = true;
        candidate.whole_utilities = sum <= 0x1p53;
        const double* utility = utilities_of(c);
        for (const Entry& entry : list_of(c)) {
            const double u = utility_at(utility, entry);
            candidate.unit_utilities = candidate.unit_utilities && u == 1.0;
            candidate.whole_utilities = candidate.whole_utilities && u >= 1.0 && u == std::floor(u);
        }
        if (candidate.whole_utilities && !candidate.unit_utilities)
            candidate.whole_utilities = one_utility_per_voter(c);
    }

    // Whether no voter of c's interned list has two pairs with two utilities.
    bool one_utility_per_voter(std::uint32_t c) {
        seen_in_list_.resize(budget_count(), 0);
        utility_seen_.resize(budget_count());
        const std::uint32_t stamp = c + 1;
        const double* utility = utilities_of(c);
        for (const Entry& entry : list_of(c)) {
            const double u = utility_at(utility, entry);
            if (seen_in_list_[entry.voter] == stamp && utility_seen_[entry.voter] != u) return false;
            seen_in_list_[entry.voter] = stamp;
            utility_seen_[entry.voter] = u;
        }
        return true;
    }

    // Puts each list that a run reordered (`reordered[c]` set) back in the
    // order it was interned in, where every entry keeps its position: runs
    // start from that order, and no copy of all the lists is kept for it.
    void restore_order(const std::vector<char>& reordered) {
        for (std::uint32_t c = 0; c < reordered.size() && c < candidates.size(); ++c) {
            if (!reordered[c]) continue;
            const EntryRange list = list_of(c);
            order_buffer_.resize(list.size());
            for (const Entry& entry : list) order_buffer_[entry.position] = entry;
            std::copy(order_buffer_.begin(), order_buffer_.end(), list.begin());
        }
    }

    void intern_all() {
        for (std::uint32_t c = 0; c < candidates.size(); ++c)
            if (!interned(c)) intern_list(c);
    }
};

// Set-up: validates `projects` in order, as the rules do, and enters the
// projects that qualify as candidates.
template <class Model>
InternedElection<typename Model::Supporters> intern_election(const IdList& voters, const IdList& projects,
                                                            const CostMap& cost,
                                                            typename Model::Utilities& utilities) {
    InternedElection<typename Model::Supporters> election(voters.size());
    election.voter_entries = voters.size();
    election.ids.insert_all(
        voters.size(), [&](std::size_t i) -> std::string_view { return voters[i]; }, [](std::size_t, std::uint32_t) {});
    election.voter_count = static_cast<std::uint32_t>(election.ids.size());
    election.budget_indices = election.ids.size();

    std::unordered_map<std::string, std::uint32_t> candidate_map;
    std::size_t entry_count = 0;
    for (const auto& p : projects) {
        const auto cost_entry = cost.find(p);
        if (cost_entry == cost.end()) throw_missing_key();
        const auto list_entry = utilities.find(p);
        if (!(cost_entry->second > 0.0)) {
            // Only projects with a positive cost receive a list in set-up.
            if (list_entry == utilities.end() && Model::ties_read_every_list) election.tie_lookup_fails = true;
            continue;
        }
        if (list_entry == utilities.end()) {
            if (Model::missing_list_fails) throw_missing_key();
            continue;  // an empty list: never a candidate
        }
        auto& list = list_entry->second;
        const double opening = Model::sharing_measure(list);
        if (!(opening > 0.0)) continue;
        if (candidate_map.count(p) != 0) continue;  // a repeated id writes the same values

        const auto index = static_cast<std::uint32_t>(election.candidates.size());
        election.candidates.push_back(Candidate{&p, cost_entry->second, opening, static_cast<std::uint32_t>(list.size())});
        election.lists.push_back(&list);
        entry_count += list.size();
        candidate_map.emplace(p, index);
    }
    election.entries.reserve(entry_count);
    election.utilities.reserve(entry_count);
    election.map_order.reserve(candidate_map.size());
    for (const auto& entry : candidate_map) election.map_order.push_back(entry.second);
    return election;
}

}  // namespace zuvenk::detail
