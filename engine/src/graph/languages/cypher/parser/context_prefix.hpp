#pragma once

#include <string_view>

namespace tessel::graph::languages::cypher {

// Whether a statement's text sets its own FOR context: after any leading EXPLAIN and PROFILE, its next token is
// an identifier spelled "for" (ASCII case ignored). A text that does not tokenize does not. Front ends ask this
// before they add a context of their own to a text they did not write.
bool statement_has_for_prefix(std::string_view text);

}  // namespace tessel::graph::languages::cypher
