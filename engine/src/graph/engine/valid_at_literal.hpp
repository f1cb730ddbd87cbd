#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

// A front end's `valid_at` argument turned into a statement's FOR VALID_TIME context. The argument is parsed
// as a date or a date-time and the literal is written from the parsed value, never from the argument's own
// characters, so nothing of the argument but an instant reaches the statement.
namespace tessel::graph::engine {

class Engine;

// The statement under the instant `valid_at` names: unchanged when it is absent; "FOR VALID_TIME ALL
// <statement>" for "all" (trimmed, ASCII case ignored); else "FOR VALID_TIME AS OF <literal> <statement>" with
// "date('YYYY-MM-DD')" for a date or "datetime('YYYY-MM-DDTHH:MM:SS[.fraction]')" for a date-time (one with an
// offset moved to UTC); a year outside 0000 to 9999 cannot be spelled and is refused. The error is the
// refusal's whole text: beginning "valid_at: " for an argument that names no instant, or saying that the
// statement already has its own context. The text as run is parsed through `engine`'s parse cache, where its
// run finds it; the statement's own context (Engine::sets_own_context) is asked only when that text does not
// parse.
std::expected<std::string, std::string> valid_at_prefix_statement(Engine& engine, std::string_view statement,
                                                                  const std::optional<std::string>& valid_at);

}  // namespace tessel::graph::engine
