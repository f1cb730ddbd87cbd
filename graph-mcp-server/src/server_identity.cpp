/*
 * Builds the name and the instructions text the server presents, purely from the arguments.
 * Instructions pass through two steps: server_instructions settles the manifest text and the
 * discovery note, then with_unresolved_roots_note appends to what it is given. When either step
 * adds a note, blank text counts as absent, so the note then stands alone.
 */
#include "server_identity.hpp"

#include <algorithm>
#include <string_view>

#include "text/ascii_case.hpp"

namespace tessel::mcp {

namespace {

// The first match wins: a command line with both a graph and a source root is named "Tessel
// (single-graph)".
std::string_view default_server_name(const Cli& cli, bool local_workspace) {
  if (local_workspace) return "Tessel (local-workspace)";
  if (cli.graph) return "Tessel (single-graph)";
  if (cli.source_root) return "Tessel (source-root)";
  if (cli.workspace) return "Tessel (workspace)";
  if (cli.watch) return "Tessel (watch)";
  if (cli.vault) return "Tessel (vault)";
  return "Tessel";
}

bool is_blank(std::string_view text) {
  // The range from tab to carriage return also covers line feed, vertical tab and form feed; empty
  // text is blank too.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

std::string server_name(const Cli& cli, const std::optional<std::string>& manifest_name, bool local_workspace) {
  if (cli.name) return *cli.name;
  if (manifest_name) return *manifest_name;
  return std::string(default_server_name(cli, local_workspace));
}

std::optional<std::string> server_instructions(std::optional<std::string> manifest_instructions, bool workspace_mode) {
  if (!workspace_mode) return manifest_instructions;
  const std::string given = manifest_instructions.value_or(std::string());
  // Lowercasing lets the note's own "ALWAYS registered" match, so text that already holds the note
  // is returned unchanged instead of gaining a second copy.
  if (text::ascii_lowered(given).find("always registered") != std::string::npos) return given;
  if (is_blank(given)) return std::string(kToolDiscoveryNote);
  return given + "\n\n" + kToolDiscoveryNote;
}

std::optional<std::string> with_unresolved_roots_note(std::optional<std::string> instructions, std::size_t resolved,
                                                      const std::vector<UnresolvedRootNote>& unresolved) {
  if (unresolved.empty()) return instructions;
  std::string list;
  for (const auto& root : unresolved) {
    if (!list.empty()) list += ", ";
    list += root.declared + " \u2192 " + root.reason;
  }
  // The number counts the roots that did resolve; the failed ones appear only in the list, as "a →
  // reason, b → reason".
  const std::string note =
      resolved > 0
          ? "NOTE: source tools (`read_source`, `grep`, `list_source`) serve " + std::to_string(resolved) +
                " of the declared source roots on this server \u2014 these did not resolve and are NOT searched: " +
                list + ". Results from those directories will be missing without any per-call warning."
          : "NOTE: source tools (`read_source`, `grep`, `list_source`) are unavailable on this server \u2014 no "
            "declared source root resolved: " +
                list +
                ". They remain listed but every call reports no active source root. The graph tools are unaffected: "
                "use `cypher_query` / `graph_overview`.";
  if (!instructions || is_blank(*instructions)) return note;
  return *instructions + "\n\n" + note;
}

}  // namespace tessel::mcp
