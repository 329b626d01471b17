// Asserts that a call fails with exactly the given exception type and message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

template <class Exception, class Call>
void expect_failure(Call&& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "expected " << typeid(Exception).name() << " (" << message << ")";
    } catch (const Exception& e) {
        // The handler also catches classes derived from Exception, so comparing the dynamic type
        // rejects them; an unrelated exception passes through to the caller.
        EXPECT_EQ(typeid(e), typeid(Exception));
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// Compared with what() in full, so any rewording fails the tests that use it.
inline const char* const kMissingKey = "unordered_map::at";
inline const char* const kIntTie = "Tie-breaking failed: tie between projects could not be resolved.";
inline const char* const kRealTie = "Tie-breaking failed: unresolved tie between projects.";
