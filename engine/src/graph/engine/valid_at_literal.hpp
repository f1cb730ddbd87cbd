#pragma once

#include <optional>
#include <string>
#include <string_view>

// The instant a front end's `valid_at` argument names, as the Cypher literal of a FOR VALID_TIME AS OF
// prefix. The argument is parsed as a date or a date-time and the literal is written from the parsed value,
// never from the argument's own characters, so nothing of the argument but an instant reaches the statement.
namespace tessel::graph::engine {

// "date('YYYY-MM-DD')" for a calendar date; "datetime('YYYY-MM-DDTHH:MM:SS[.fraction]')" for a date-time, one
// with an offset moved to UTC. None for any other text, and for a year outside 0000 to 9999, which the
// literal cannot spell.
std::optional<std::string> valid_at_instant_literal(std::string_view text);

}  // namespace tessel::graph::engine
