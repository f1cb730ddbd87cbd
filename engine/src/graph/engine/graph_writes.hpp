#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "error/engine_error.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/io/writer_lock.hpp"

// What a front end that lets its users change a served graph needs beyond reads: running a writing statement,
// telling whether the graph changed since a moment it remembers, and the one-writer-per-path lock of a graph
// file.
namespace tessel::graph::engine {

using dir_graph::WriteScope;

// An empty in-memory graph stamped with this library's version.
Graph new_empty_graph();

// The graph's modification count: it goes up with every write, so two equal counts mean no write in between.
std::uint64_t graph_generation(const Graph& graph);

// Puts the count at `generation` so that readers holding views of an older graph rebuild them.
void set_graph_generation(Graph& graph, std::uint64_t generation);

// Undated statements on `graph` read as of `when` from now on: "today", "all" or a "YYYY-MM-DD" day, as the
// server's option parser writes them (other text reads as today, as a saved default does). Only the default in
// force changes: the default the graph saves stays the one it was loaded with.
void use_valid_time_default(Graph& graph, std::string_view when);

// Runs one statement that may write. The graph is copied first when another handle shares it, so a handle
// taken before the call keeps the graph as it was; a failed statement leaves the graph's contents unchanged.
// With a scope, the statement may change only nodes of the scope's types and relationships touching one.
std::expected<QueryResult, error::EngineError> execute_write(Engine& engine, Graph& graph, std::string_view text,
                                                             QueryOptions options,
                                                             const std::optional<WriteScope>& write_scope = std::nullopt);

using io::acquire_writer_lock;
using io::IoError;
using io::LeaseHolder;
using io::WriterLockBusy;
using io::WriterLockGuard;
using io::writer_lock_failure_text;

}  // namespace tessel::graph::engine
