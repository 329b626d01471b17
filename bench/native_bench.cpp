// Times the plain rules against the engine on one election and reports the
// engine's peak memory. Reads the election that bench/run.py writes:
//   budget<TAB>x / model<TAB>weighted|drawn / voters<TAB>n, n ids / projects<TAB>m, m lines id<TAB>cost /
//   lists<TAB>k, k blocks: project<TAB>count, then count lines voter<TAB>utility
// and prints one JSON object per rule. With the drawn model, the real-valued
// rules are timed as the package runs them: utilities as supporters draw them.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "crafted_identifiers.h"
#include "detail/add_one_completion.h"
#include "detail/engine.h"
#include "equal_shares.h"
#include "plain_rules.h"

using namespace zuvenk;

// Allocation accounting: bytes in use now and the most since the last reset.
// The replaced new and delete are a pair over malloc and free; GCC, seeing
// free inlined where a standard allocator's new was, takes them for a
// mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::size_t bytes_in_use = 0;
std::size_t peak_bytes = 0;
void reset_peak() { peak_bytes = bytes_in_use; }
}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    bytes_in_use += malloc_usable_size(p);
    peak_bytes = std::max(peak_bytes, bytes_in_use);
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    bytes_in_use -= malloc_usable_size(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

struct Election {
    IdList voters, projects;
    CostMap cost;
    IntUtilities counting;
    RealUtilities weighted;
    double budget = 0.0;
    bool drawn = false;
};

std::pair<std::string, std::string> split_tab(const std::string& line) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) throw std::runtime_error("malformed line: " + line);
    return {line.substr(0, tab), line.substr(tab + 1)};
}

std::size_t read_count(std::istream& in, const char* what) {
    std::string line;
    std::getline(in, line);
    const auto [name, value] = split_tab(line);
    if (name != what) throw std::runtime_error(std::string("expected ") + what);
    return std::stoul(value);
}

Election read_election(const char* path) {
    std::ifstream in(path);
    Election e;
    std::string line;
    std::getline(in, line);
    e.budget = std::strtod(split_tab(line).second.c_str(), nullptr);
    std::getline(in, line);
    e.drawn = split_tab(line).second == "drawn";
    for (std::size_t i = 0, n = read_count(in, "voters"); i < n; ++i) {
        std::getline(in, line);
        e.voters.push_back(line);
    }
    for (std::size_t i = 0, n = read_count(in, "projects"); i < n; ++i) {
        std::getline(in, line);
        const auto [id, cost] = split_tab(line);
        e.projects.push_back(id);
        e.cost[id] = std::strtod(cost.c_str(), nullptr);
    }
    for (std::size_t i = 0, n = read_count(in, "lists"); i < n; ++i) {
        std::getline(in, line);
        const auto [project, count] = split_tab(line);
        auto& counting = e.counting[project];
        auto& weighted = e.weighted[project];
        for (std::size_t j = 0, m = std::stoul(count); j < m; ++j) {
            std::getline(in, line);
            const auto [voter, utility] = split_tab(line);
            counting.emplace_back(voter, 1);
            weighted.emplace_back(voter, std::strtod(utility.c_str(), nullptr));
        }
    }
    return e;
}

// Seconds of one call; calls shorter than a tenth of a second are repeated
// and the fastest is kept. `prepare` makes the call's arguments untimed.
template <class Prepare, class Call>
double seconds(Prepare prepare, Call call, IdList& outcome) {
    double best = 1e300, spent = 0.0;
    do {
        auto args = prepare();
        const auto start = std::chrono::steady_clock::now();
        outcome = call(args);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, s);
        spent += s;
    } while (spent < 0.3 && best < 0.1);
    return best;
}

// Bytes that making a copy of the arguments allocates.
template <class Prepare>
std::size_t argument_bytes(Prepare prepare, const Election& e) {
    const std::size_t before = bytes_in_use;
    IdList voters = e.voters, projects = e.projects;
    CostMap cost = e.cost;
    auto utilities = prepare();
    return bytes_in_use - before;
}

// Bytes that one engine call needs beyond its arguments, at its peak.
template <class Prepare, class Call>
std::size_t engine_peak(Prepare prepare, Call call) {
    auto args = prepare();
    const std::size_t before = bytes_in_use;
    reset_peak();
    call(args);
    return peak_bytes - before;
}

template <class Prepare, class Plain, class Engine>
void compare(const char* rule, const Election& e, Prepare prepare, Plain plain, Engine engine, bool run_plain) {
    IdList plain_outcome, engine_outcome;
    const double engine_s = seconds(prepare, engine, engine_outcome);
    const double plain_s = run_plain ? seconds(prepare, plain, plain_outcome) : -1.0;
    const std::size_t peak = engine_peak(prepare, engine);
    const std::size_t args = argument_bytes(prepare, e);
    std::printf(
        "{\"rule\": \"%s\", \"plain_s\": %.6g, \"engine_s\": %.6g, \"same\": %s, \"engine_peak_bytes\": %zu, "
        "\"argument_bytes\": %zu, \"funded\": %zu}\n",
        rule, plain_s, engine_s, !run_plain || plain_outcome == engine_outcome ? "true" : "false", peak, args,
        engine_outcome.size());
    std::fflush(stdout);
}

// An election of `voters` voters named by `ids`, each approving a few of 50
// projects, so that interning the identifiers takes a fair share of a run.
Election identifier_election(const IdList& ids) {
    Election e;
    e.voters = ids;
    for (int p = 0; p < 50; ++p) {
        const std::string id = "P" + std::to_string(p);
        e.projects.push_back(id);
        e.cost[id] = 1000.0 * (p + 1);
    }
    std::uint64_t state = 12345;
    for (const auto& voter : ids) {
        for (int k = 0; k < 3; ++k) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const std::string& project = e.projects[(state >> 33) % e.projects.size()];
            e.counting[project].emplace_back(voter, 1);
            e.weighted[project].emplace_back(voter, 1.0);
        }
    }
    e.budget = 0.5 * 1000.0 * 50 * 51 / 2;
    return e;
}

// equal_shares_utils with crafted identifiers against ordinary ones of the same length.
int compare_identifiers(std::size_t count) {
    IdList ordinary;
    for (std::size_t i = 0; i < count; ++i) {
        ordinary.push_back("ordinary:" + std::to_string(1000000 + i));  // sixteen bytes up to 8,999,999
    }
    const IdList crafted = testing::crafted_identifiers(count);
    for (const auto& [kind, ids] : {std::pair<const char*, const IdList*>{"ordinary", &ordinary}, {"crafted", &crafted}}) {
        const Election e = identifier_election(*ids);
        IdList outcome;
        const double s = seconds([&] { return e.weighted; },
                                 [&](RealUtilities& u) {
                                     return equal_shares_utils(e.voters, e.projects, e.cost, std::move(u), e.budget);
                                 },
                                 outcome);
        std::printf("{\"identifiers\": \"%s\", \"count\": %zu, \"engine_s\": %.6g, \"funded\": %zu}\n", kind, count, s,
                    outcome.size());
    }
    return 0;
}

}  // namespace

// Each completion against one run at the budget of the run it returns: how
// many runs' worth of work the completion costs.
template <class Model>
void compare_completions(const Election& e) {
    auto weighted = [&] { return e.weighted; };
    for (const auto& [name, raise_while] : {std::pair{"add1", detail::RaiseWhile::room_left},
                                            std::pair{"add1-while-fits", detail::RaiseWhile::it_fits}}) {
        detail::Completion completion{};
        IdList outcome;
        const double completion_s = seconds(weighted, [&](RealUtilities& u) {
            completion = detail::add_one_completion<Model>(e.voters, e.projects, e.cost, u, e.budget,
                                                           detail::RaiseLimits{}, {}, detail::Ties::fail, raise_while);
            return completion.outcome;
        }, outcome);
        const double run_s = seconds(weighted, [&](RealUtilities& u) {
            auto election = detail::intern_election<Model>(e.voters, e.projects, e.cost, u);
            detail::RunScratch scratch;
            return detail::run_engine<Model>(election, completion.run_budget, scratch);
        }, outcome);
        std::printf("{\"completion\": \"%s\", \"engine_s\": %.6g, \"final_run_s\": %.6g, \"raises\": %llu}\n", name,
                    completion_s, run_s, static_cast<unsigned long long>(completion.raises));
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: native_bench ELECTION [--no-plain-add1] | native_bench --identifiers COUNT\n");
        return 2;
    }
    if (std::string(argv[1]) == "--identifiers" && argc > 2) return compare_identifiers(std::stoul(argv[2]));
    const bool plain_add1 = !(argc > 2 && std::string(argv[2]) == "--no-plain-add1");
    const Election e = read_election(argv[1]);
    auto counting = [&] { return e.counting; };
    auto weighted = [&] { return e.weighted; };

    compare("equal_shares", e, counting,
            [&](IntUtilities& u) { return reference::equal_shares(e.voters, e.projects, e.cost, u, e.budget); },
            [&](IntUtilities& u) { return equal_shares(e.voters, e.projects, e.cost, u, e.budget); }, true);
    if (e.drawn) {
        // The rules the package runs on utilities as drawn, named as the weighted ones for the table.
        compare("equal_shares_utils", e, weighted,
                [&](RealUtilities& u) {
                    return reference::equal_shares_drawn(e.voters, e.projects, e.cost, std::move(u), e.budget);
                },
                [&](RealUtilities& u) {
                    auto election = detail::intern_election<detail::Drawn>(e.voters, e.projects, e.cost, u);
                    detail::RunScratch scratch;
                    return detail::run_engine<detail::Drawn>(election, e.budget, scratch);
                },
                true);
        compare("equal_shares_add1", e, weighted,
                [&](RealUtilities& u) {
                    return reference::equal_shares_drawn_add1(e.voters, e.projects, e.cost, u, e.budget, 100000);
                },
                [&](RealUtilities& u) {
                    return detail::add_one_completion<detail::Drawn>(e.voters, e.projects, e.cost, u, e.budget,
                                                                     detail::RaiseLimits{})
                        .outcome;
                },
                plain_add1);
        compare_completions<detail::Drawn>(e);
        return 0;
    }
    compare("equal_shares_utils", e, weighted,
            [&](RealUtilities& u) {
                return reference::equal_shares_utils(e.voters, e.projects, e.cost, std::move(u), e.budget);
            },
            [&](RealUtilities& u) { return equal_shares_utils(e.voters, e.projects, e.cost, std::move(u), e.budget); },
            true);
    compare("equal_shares_add1", e, weighted,
            [&](RealUtilities& u) {
                return reference::equal_shares_add1(e.voters, e.projects, e.cost, u, e.budget, 100000);
            },
            [&](RealUtilities& u) { return equal_shares_add1(e.voters, e.projects, e.cost, std::move(u), e.budget); },
            plain_add1);
    compare_completions<detail::Weighted>(e);
    return 0;
}
