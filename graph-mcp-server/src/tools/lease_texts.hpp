#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/state.hpp"
#include "tools/writer_lease.hpp"

// How the graph tools word the served graph's save state and the writer lease's refusals to an agent.
namespace tessel::mcp::tools {

// "clean", "unsaved changes" or "unsaved changes — lease held since {time}".
std::string save_state_phrase(const ActiveGraph& active);

// The modification time of the served file as this server last loaded or saved it, when there is a file.
std::optional<std::chrono::system_clock::time_point> file_saved_at(const ActiveGraph& active);

// The refusal of `save_graph` / `save_graph_as` (named by `tool`) when the lease cannot save.
std::string save_refusal_text(std::string_view tool, const lease::Refusal& refusal, bool has_unsaved_changes);

// The refusal of a write that could not take the lease.
std::string write_refusal_text(const lease::Refusal& refusal);

// The engine's error of a failed write, or the refusal that names a disk graph's engine lock in its place.
std::string write_failure_text(std::string engine_message);

}  // namespace tessel::mcp::tools
