/*
 * Words the save state of a graph and the reasons a save or a write was refused. Each refusal is a
 * variant of Held, Stale or Failed, and a visitor picks the sentence and the advice that fit it.
 * An engine error that names the disk writer lock is reported as a file held elsewhere, not as a
 * plain error. These functions take no lock, so a caller passing an ActiveGraph must keep it
 * stable itself.
 */
#include "tools/lease_texts.hpp"

#include "server/support/quoted.hpp"
#include "tools/status_texts.hpp"

namespace tessel::mcp::tools {

namespace {

constexpr std::string_view kEngineLockHolder =
    "this disk graph's directory is held by another process (engine lock \u2014 the holder cannot be named).";

// Recognises the lock by phrases in the engine's message. They must stay in step with the engine's
// wording: a message matching neither is passed on as an ordinary error.
bool names_engine_lock(const std::string& text) {
  return text.find("already has an active writer") != std::string::npos ||
         text.find("Failed to acquire disk writer lock") != std::string::npos;
}

// Merges several lambdas into one overload set for std::visit. An alternative of the variant that
// no lambda accepts fails to compile, so a new kind of refusal cannot go unworded.
template <class... Ts>
struct Visitor : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::string save_state_phrase(const ActiveGraph& active) {
  // Tested before the lease, so a graph without unsaved changes reads as clean even while a lease
  // time is set.
  if (!active.has_unsaved_changes()) return "clean";
  if (!active.lease_held_since) return "unsaved changes";
  return "unsaved changes \u2014 lease held since " + format_utc_timestamp(*active.lease_held_since);
}

std::optional<std::chrono::system_clock::time_point> file_saved_at(const ActiveGraph& active) {
  // The lease's stamp wins over the one taken at load whenever there is a lease. An empty stamp
  // gives no time, and active_graph_header then omits `file_saved`.
  const StampRead& stamp = active.lease ? active.lease->stamp() : active.load_stamp;
  if (!stamp) return std::nullopt;
  return stamp->modified;
}

std::string save_refusal_text(std::string_view tool, const lease::Refusal& refusal, bool has_unsaved_changes) {
  const std::string short_guidance = has_unsaved_changes
                                         ? "Your unsaved changes are still here and still queryable."
                                         : "Nothing was changed here, and this graph is still readable \u2014 keep "
                                           "querying it.";
  const std::string long_guidance =
      has_unsaved_changes
          ? "Your unsaved changes are still here and still queryable. save_graph_as to a different path keeps "
            "them; reload_graph(discard_unsaved=true) drops them and serves the file on disk. There is no merge "
            "between the two versions."
          : "Nothing was changed here. Call reload_graph to serve the current file, then retry the save.";
  // `holder` must be a complete sentence with its full stop, since the guidance follows after a
  // single space. The short guidance is used because waiting may be enough here, while a stale
  // file needs a choice between two versions.
  const auto held = [&](std::string_view holder) {
    return std::string(tool) + " refused: " + std::string(holder) + " " + short_guidance +
           " Retry once that server releases the file, or save_graph_as to a different path.";
  };
  return std::visit(
      Visitor{
          [&](const lease::Stale& stale) {
            return std::string(tool) + " refused: " + ferrule::support::display_path(stale.path) +
                   " changed on disk since you loaded it, so saving would overwrite whatever the other writer put "
                   "there. " + long_guidance;
          },
          [&](const lease::Held& busy) { return held(busy.message); },
          [&](const lease::Failed& failed) {
            // An engine lock arrives as a failure but is worded as a held file, so the agent is
            // told to retry later or save elsewhere.
            if (names_engine_lock(failed.message)) return held(kEngineLockHolder);
            return std::string(tool) + " error: " + failed.message;
          },
      },
      refusal);
}

namespace {

// Begins with a space because it is appended directly to the sentence naming the holder.
constexpr std::string_view kStillReadable =
      " Nothing was changed here, and this graph is still readable \u2014 keep querying it. Retry the write once "
      "that server saves and releases the file; this server refreshes automatically on its next call, so you "
      "will be reading what it wrote.";

}  // namespace

// A failure is passed on as it stands here; the engine's lock messages from a failed write are
// reworded in write_failure_text.
std::string write_refusal_text(const lease::Refusal& refusal) {
  return std::visit(
      Visitor{
          [&](const lease::Held& busy) { return "cypher_query refused: " + busy.message + std::string(kStillReadable); },
          [&](const lease::Stale& stale) {
            return "cypher_query refused: " + ferrule::support::display_path(stale.path) +
                   " changed on disk after this server loaded it, so the write would have been applied to a stale "
                   "graph. Nothing was changed here. Call reload_graph to serve the current file, then retry the "
                   "write.";
          },
          [&](const lease::Failed& failed) { return "cypher_query error: " + failed.message; },
      },
      refusal);
}

std::string write_failure_text(std::string engine_message) {
  // Any other message is returned unchanged, without a tool prefix.
  if (!names_engine_lock(engine_message)) return engine_message;
  return "cypher_query refused: " + std::string(kEngineLockHolder) + std::string(kStillReadable);
}

}  // namespace tessel::mcp::tools
