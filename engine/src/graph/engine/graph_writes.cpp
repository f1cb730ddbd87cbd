/*
 * Runs writing statements and changes graph-wide settings on a handle that other holders may
 * share. Each change first takes the graph for writing, which can point the caller's handle at a
 * fresh copy, so a raw pointer or reference taken from the handle earlier may no longer name its
 * graph.
 */
#include "graph/engine/graph_writes.hpp"

#include <memory>
#include <new>

#include "graph/dir_graph/graph_lifetime.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/engine/refused_memory.hpp"
#include "graph/io/metadata/valid_time_default_text.hpp"
#include "graph/languages/cypher/executor/operators/write/write_allowance.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"

namespace tessel::graph::engine {

Graph new_empty_graph() { return dir_graph::shared_new_empty_graph(); }

std::uint64_t graph_generation(const Graph& graph) { return dir_graph::graph_generation(*graph); }

void set_graph_generation(Graph& graph, std::uint64_t generation) {
  dir_graph::set_graph_generation_and_reset_view(dir_graph::make_mut(graph), generation);
}

void use_valid_time_default(Graph& graph, std::string_view when) {
  const dir_graph::ValidTimeDefault value = io::metadata::valid_time_default_from_text(when);
  // Comparing first matters: taking a shared graph for writing copies it, so setting the default
  // already in force must not reach that step.
  if (dir_graph::graph_active_valid_time_default(*graph) == value) return;
  dir_graph::set_graph_active_valid_time_default(dir_graph::make_mut(graph), value);
}

std::expected<QueryResult, error::EngineError> execute_write(Engine& engine, Graph& graph, std::string_view text,
                                                             QueryOptions options,
                                                             const std::optional<WriteScope>& write_scope) {
  // The engine's resources replace whatever the caller set, while an embedder the caller chose is
  // kept. `options` is a by-value copy, so the caller's own stays as it was.
  options.engine = engine.resources();
  if (!options.embedder) options.embedder = engine.embedder();
  // Taking the graph for writing copies it when another handle shares it; a copy that cannot be allocated
  // leaves the shared graph as it was, and the write answers as any write that ran out of memory.
  dir_graph::DirGraph* writable = nullptr;
  try {
    writable = &dir_graph::graph_mut(graph);
  } catch (const std::bad_alloc&) {
    // By the time this handler runs, unwinding has destroyed the partial copy, so its memory can
    // be given back.
    release_refused_memory();
    return std::unexpected(error::EngineError(error::variant::CypherExecution{
        languages::cypher::write::write_out_of_memory_text(), std::nullopt}));
  }
  auto result = languages::cypher::write::execute_mut(*writable, text, options, write_scope);
  if (!result) {
    release_refused_memory();
    // The statement text goes along with the error because the final wording depends on both.
    return std::unexpected(engine.worded_for_statement(text, std::move(result.error())));
  }
  return result;
}

}  // namespace tessel::graph::engine
