#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// The transport's side of the raw query routes: tools whose query parameters must reach the engine exactly as
// the client wrote them. A call of such a tool whose line the JSON reader refuses only for a number beyond the
// float range is rebuilt instead of dropped, so that the tool can name the value in its answer.
namespace ferrule::stdio {

// Tool name to the member names leading from the root of the request to the object of its query parameters
// ("params", "arguments", "params" for cypher_query). A segment "[]" stands for any array element.
using RawQueryRoutes = std::map<std::string, std::vector<std::string>, std::less<>>;

// A copy of `text`, one JSON value, in which every number with a fraction or an exponent at or below `path`
// that does not read as a finite 64-bit float is overwritten in place: its first byte by "0" and the rest by
// blanks, so every byte offset is kept. None when the text is not one well-formed JSON value (nesting deeper
// than 127 levels included).
std::optional<std::string> neutralise_numbers(std::string_view text, const std::vector<std::string>& path);

// The `tools/call` request of a raw query route rebuilt from a line the JSON reader refused, with the numbers
// below the route's parameter path neutralised; none when the line is not such a call or still does not read
// (an unreadable number outside the parameter path).
std::optional<nlohmann::json> decode_raw_route_call(std::string_view text, const RawQueryRoutes& routes);

}  // namespace ferrule::stdio
