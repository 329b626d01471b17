// The rules that the zuvenk package's module offers, one entry each: its
// name, the utility model that runs it and the completion around its runs.
// The module's lookup of a rule by name and the dispatch of deciding and
// explaining read this table; a new rule is a new entry.
#pragma once

#include <string>
#include <string_view>

namespace zuvenk::detail {

enum class ModelKind { counting, weighted };  // utility_models.h: Counting, Weighted
enum class CompletionKind { none, add_one };  // add_one: decision.h, add_one_completion

struct RuleEntry {
    const char* name;
    ModelKind model;
    CompletionKind completion;
};

inline constexpr RuleEntry kRules[] = {
    {"equal_shares", ModelKind::counting, CompletionKind::none},
    {"equal_shares_utils", ModelKind::weighted, CompletionKind::none},
    {"equal_shares_add1", ModelKind::weighted, CompletionKind::add_one},
};

// The entry of that name, or nullptr.
inline const RuleEntry* rule_named(std::string_view name) {
    for (const RuleEntry& rule : kRules)
        if (name == rule.name) return &rule;
    return nullptr;
}

// The rules' names, for messages: "a, b, c".
inline std::string rule_names() {
    std::string names;
    for (const RuleEntry& rule : kRules) names += (names.empty() ? "" : ", ") + std::string(rule.name);
    return names;
}

}  // namespace zuvenk::detail
