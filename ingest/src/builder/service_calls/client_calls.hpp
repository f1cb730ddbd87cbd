#pragma once

// The HTTP client calls that name their URL as a literal: fetch, axios, requests, httpx, reqwest and the Go
// HTTP client. The six call shapes are fixed, so they are matched by a small hand-written matcher rather than
// a regular-expression engine: searching a line costs time linear in its length whatever the line holds.

#include <cstddef>
#include <string_view>

namespace vantrel::ingest::service_calls {

// Calls on_url(captured text) for every call in `line`: the shapes in a fixed order (fetch, axios, requests,
// httpx, reqwest, Go), and within one shape each leftmost match, matches not overlapping. The captured text
// runs from the opening quote up to the next quote character of the shape or the end of the line.
void for_each_client_url(std::string_view line, void (*on_url)(void*, std::string_view), void* context);

template <typename OnUrl>
void for_each_client_url(std::string_view line, OnUrl&& on_url) {
  for_each_client_url(
      line, [](void* c, std::string_view url) { (*static_cast<OnUrl*>(c))(url); }, &on_url);
}

// Whether a line is a comment line for the search: after leading white space it starts with "//", '#' or '*'.
bool is_comment_line(std::string_view line);

}  // namespace vantrel::ingest::service_calls
