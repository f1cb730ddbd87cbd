#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "docs/doc_record.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace vantrel::ingest::docs {

// The segments of a symbol path: split at every "::", then every piece at every '.'; empty segments stay
// ("a::::b" gives a, "", b). Views into `text`.
std::vector<std::string_view> split_symbol_path(std::string_view text);

// Adds one MENTIONS edge from each document to every distinct Function, Class, Struct, Enum, Trait, Interface
// or Constant node it names: markdown code spans and "::" paths, reStructuredText roles and inline literals.
// An exact node id always links; a bare or partly qualified name only when it singles out one symbol, and never
// when it is short, private-looking or too common. Returns the pairs handed to `add_doc_edges` (0 without any
// symbol node), or its error.
std::expected<std::uint64_t, std::string> link_doc_mentions(tessel::graph::dir_graph::DirGraph& graph,
                                                            std::span<const DocRecord> documents);

}  // namespace vantrel::ingest::docs
