#pragma once

#include <cstddef>

#include "parsers/grammar.hpp"
#include "support/source_tree.hpp"

namespace vantrel::bench {

// Parses every file of `tree` once with the Python grammar, spread over `threads` workers that each own one
// parser; returns the node count so that the work cannot be optimised away.
std::size_t parse_all_python(const SourceTree& tree, unsigned threads);

// The same with any grammar.
std::size_t parse_all(const SourceTree& tree, unsigned threads, vantrel::ingest::Grammar grammar);

}  // namespace vantrel::bench
