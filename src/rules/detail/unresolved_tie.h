// A tie that break_ties cannot narrow, with what a caller needs to report it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zuvenk::detail {

// What a tie that break_ties leaves standing does: it fails the run with
// the rule's std::runtime_error, or with an UnresolvedTie that names the
// projects, or it funds the project listed first in `projects`. The last
// two are additions that only the zuvenk package offers (election
// regulations name their own tie rule, and the order of the project list is
// one they can refer to).
enum class Ties { fail, fail_naming_projects, listed };

// The rules' failure (its message is the rule's own), carrying the tied
// projects, the round (the 1-based pass) and the budget of the run that met it.
class UnresolvedTie : public std::runtime_error {
public:
    UnresolvedTie(const char* message, std::vector<std::string> tied, std::uint32_t in_round, double budget)
        : std::runtime_error(message), projects(std::move(tied)), round(in_round), run_budget(budget) {}

    std::vector<std::string> projects;  // in the order of the best list
    std::uint32_t round;
    double run_budget;
};

}  // namespace zuvenk::detail
