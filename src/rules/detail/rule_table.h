// The rules that the zuvenk package's module offers, one entry each: its
// name, the utility model that runs it and the completion around its runs;
// and the completions, which a caller may put around any rule's runs in
// place of the rule's own. The module's lookups by name and the dispatch of
// deciding and explaining read these tables; a new rule or completion is a
// new entry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "package_only.h"

namespace zuvenk::detail {

enum class ModelKind { counting, weighted, drawn };  // utility_models.h: Counting, Weighted, Drawn
// add_one and add_one_while_fits: the add-one completion (add_one_completion.h),
// raising while the outcome leaves room for a project, or while the next
// raise fits.
enum class CompletionKind { none, add_one, add_one_while_fits };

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

// The utility models a caller may run a rule's runs with in place of its own.
struct ModelEntry {
    const char* name;
    ModelKind kind;
};

inline constexpr ModelEntry kModels[] = {
    {"counting", ModelKind::counting},
    {"weighted", ModelKind::weighted},
    {"drawn", ModelKind::drawn},
};

struct CompletionEntry {
    const char* name;
    CompletionKind kind;
};

inline constexpr CompletionEntry kCompletions[] = {
    {"none", CompletionKind::none},
    {"add_one", CompletionKind::add_one},
    {"add_one_while_fits", CompletionKind::add_one_while_fits},
};

// The entry of that name in a table, or nullptr.
template <class Entry, std::size_t N>
const Entry* entry_named(const Entry (&table)[N], std::string_view name) {
    for (const Entry& entry : table)
        if (name == entry.name) return &entry;
    return nullptr;
}

inline const RuleEntry* rule_named(std::string_view name) { return entry_named(kRules, name); }
inline const CompletionEntry* completion_named(std::string_view name) { return entry_named(kCompletions, name); }
inline const ModelEntry* model_named(std::string_view name) { return entry_named(kModels, name); }

// A table's names, for messages: "a, b, c".
template <class Entry, std::size_t N>
std::string names_of(const Entry (&table)[N]) {
    std::string names;
    for (const Entry& entry : table) names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

}  // namespace zuvenk::detail
