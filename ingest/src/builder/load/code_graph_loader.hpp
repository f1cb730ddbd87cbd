#pragma once

#include <expected>
#include <string>

#include "builder/load/load_context.hpp"

namespace vantrel::ingest::load {

// Turns a merged parse result (with the Rust crates of its tree, null when none is known) into a new graph
// through the fixed sequence of load stages. The first error of a graph call ends the load: no later stage runs
// and the partly built graph is dropped. With TESSEL_CODE_TREE_VERBOSE set (to any value), each completed stage
// writes its timing line to standard error.
std::expected<LoadedCodeGraph, std::string> load_code_graph(const ParseResult& parse, const ProjectManifest* manifest,
                                                            const js_workspace::JsWorkspace& workspace,
                                                            const rust_workspace::RustWorkspace* crates);

}  // namespace vantrel::ingest::load
