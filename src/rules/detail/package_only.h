// Marks a header of the zuvenk package's own parts (the rule table, greedy,
// ballot tables, recorded ties), which the rules library does without: its
// sources are built with ZUVENK_RULES_LIBRARY, and one that includes such a
// header, directly or through another, fails to build.
#pragma once

#ifdef ZUVENK_RULES_LIBRARY
#error "a source of the rules library includes a header of the zuvenk package's own parts"
#endif
