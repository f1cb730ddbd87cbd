#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ingest::service_calls {

// The path part of a URL or path: trimmed, scheme and host removed ("/" when a URL has no path), query and
// fragment cut; none unless the result starts with "/".
std::optional<std::string_view> normalize_service_path(std::string_view text);

// The segments of a called path: split at "/", empty segments dropped.
std::vector<std::string_view> call_segments(std::string_view path);

// The segments of a route path, each parameter (a segment starting with ':', '<' or '{') replaced by the
// placeholder "{}".
std::vector<std::string> route_segments(std::string_view path);

// Whether a call's segments fit a route's: same count, each route segment the placeholder or equal.
bool route_fits(const std::vector<std::string>& route, const std::vector<std::string_view>& call);

}  // namespace vantrel::ingest::service_calls
