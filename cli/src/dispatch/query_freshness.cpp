#include "dispatch/query_freshness.hpp"

#include <cerrno>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "json_release/json_tree_release.hpp"
#include "freshness/status_command.hpp"
#include "text/utf8.hpp"

namespace vantrel::cli {

namespace fs = std::filesystem;

namespace {

struct QueryVerdict {
  // The warning text, absent when the artifact is provably fresh.
  std::optional<std::string> warning;
  // The artifact has no sidecar, so there is no recorded source state it could be stale against.
  bool unrecorded = false;
};

bool graph_exists(const fs::path& graph) {
  std::error_code error;
  return fs::exists(graph, error);
}

// The sidecar's path as the verdict records it: beside the artifact with its links resolved.
std::string sidecar_text(const fs::path& graph) {
  std::error_code error;
  fs::path resolved = fs::canonical(graph, error);
  if (error) resolved = graph;
  return tessel::text::utf8_lossy(freshness::sidecar_path(resolved).native());
}

QueryVerdict judge_artifact(const fs::path& graph, const freshness::CheckBounds& bounds) {
  auto verdict = freshness::status_command(graph, bounds);
  if (!verdict) return {"freshness could not be verified: " + verdict.error().message()};
  // Released leaves first should a refused allocation below unwind through it (its destructor would allocate).
  const vantrel::json_release::JsonTreeRelease release_verdict(*verdict);
  const auto& members = verdict->get_ref<const nlohmann::json::object_t&>();
  const auto member = [&](std::string_view key) -> const nlohmann::json* {
    const auto found = members.find(key);
    return found == members.end() ? nullptr : &found->second;
  };
  // Only the boolean true is fresh (nlohmann's == would also take other kinds for it).
  if (const auto* fresh = member("fresh"); fresh != nullptr && fresh->is_boolean() && fresh->get<bool>()) return {};
  const auto text_of = [&](std::string_view key, const char* otherwise) {
    const auto* found = member(key);
    return found != nullptr && found->is_string() ? found->get<std::string>() : std::string(otherwise);
  };
  const std::string status_text = text_of("status", "unknown");
  const std::string reason_text = text_of("reason", "no reason recorded");
  if (status_text == "missing" && graph_exists(graph)) {
    // The verdict does not say which of the two is missing; with the artifact there it is the sidecar, and
    // "graph is missing" would send the user looking for a file they have.
    return {"the graph has no freshness sidecar: " + sidecar_text(graph) +
                " is missing, so the source state it was built from is not recorded",
            true};
  }
  return {"graph is " + status_text + ": " + reason_text, false};
}

}  // namespace

std::optional<std::string> freshness_warning(const fs::path& graph, const freshness::CheckBounds& bounds) {
  return judge_artifact(graph, bounds).warning;
}

std::expected<std::optional<std::string>, CliError> check_query_artifact(const fs::path& graph, bool require_fresh,
                                                                         const freshness::CheckBounds& bounds) {
  std::error_code error;
  const fs::file_status status = fs::status(graph, error);
  if (error || !fs::exists(status)) {
    return std::unexpected(CliError("graph artifact not found: " + graph.string() +
                                    " \u2014 build one with `vantrel build <dir>`"));
  }
  // A pipe or a device would hold the load until someone writes to it, or feed it without end; a directory
  // goes on to the load, which names it as a disk-mode graph.
  if (!fs::is_regular_file(status) && !fs::is_directory(status)) {
    return std::unexpected(CliError("graph artifact is not a regular file: " + graph.string()));
  }
  QueryVerdict verdict = judge_artifact(graph, bounds);
  if (verdict.warning && require_fresh) {
    return std::unexpected(CliError::stale_graph(tessel::text::utf8_lossy(graph.native()), *verdict.warning));
  }
  // The artifact is there (checked above), so a "missing" verdict means its sidecar is: a graph saved by the
  // engine rather than by a build. Nothing recorded can be stale, and "graph is missing" would be untrue;
  // only --require-fresh, which asks for the proof a sidecar gives, refuses it.
  if (verdict.unrecorded) return std::nullopt;
  return std::move(verdict.warning);
}

std::expected<std::string, CliError> query_statement(const std::string& argument) {
  if (argument != "-") return argument;
  std::string text;
  char buffer[65536];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
    text.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(stdin) != 0) {
    return std::unexpected(CliError("could not read the query from stdin", CliError::system(errno)));
  }
  if (!tessel::text::is_valid_utf8(text)) {
    return std::unexpected(CliError("could not read the query from stdin", CliError("stream did not contain valid UTF-8")));
  }
  return text;
}

}  // namespace vantrel::cli
