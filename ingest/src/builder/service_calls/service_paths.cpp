/*
 * Reduces called URLs and route patterns to segment lists that can be compared position by
 * position. A text is normalized first and then split, into views for a called path and into owned
 * strings for a route. The text behind a called path must therefore outlive its segments, while
 * route segments stand on their own.
 */
#include "builder/service_calls/service_paths.hpp"

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::service_calls {
namespace {

constexpr std::string_view kPlaceholder = "{}";

template <typename OnSegment>
void for_each_segment(std::string_view path, OnSegment on_segment) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // "/a//b/" gives "a" and "b", and "/" gives nothing. Segments are thus never empty, which the
    // `front()` calls in route_segments rely on.
    if (end > start) on_segment(path.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::optional<std::string_view> normalize_service_path(std::string_view text) {
  std::string_view path = trim_unicode_space(text);
  if (const std::size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    const std::string_view rest = path.substr(scheme + 3);
    const std::size_t slash = rest.find('/');
    path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  }
  path = path.substr(0, path.find_first_of("?#"));
  if (!path.starts_with('/')) return std::nullopt;
  return path;
}

std::vector<std::string_view> call_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  for_each_segment(path, [&](std::string_view s) { segments.push_back(s); });
  return segments;
}

std::vector<std::string> route_segments(std::string_view path) {
  std::vector<std::string> segments;
  for_each_segment(path, [&](std::string_view s) {
    const bool parameter = s.front() == ':' || s.front() == '<' || s.front() == '{';
    segments.emplace_back(parameter ? kPlaceholder : s);
  });
  return segments;
}

bool route_fits(const std::vector<std::string>& route, const std::vector<std::string_view>& call) {
  if (route.size() != call.size()) return false;
  for (std::size_t i = 0; i < route.size(); ++i) {
    // The route "users", "{}" fits the call "users", "5" but not "Users", "5", since literal
    // segments compare exactly.
    if (route[i] != kPlaceholder && route[i] != call[i]) return false;
  }
  return true;
}

}  // namespace vantrel::ingest::service_calls
