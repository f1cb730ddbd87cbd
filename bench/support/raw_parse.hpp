#pragma once

#include <cstddef>

#include "parsers/grammar.hpp"
#include "support/source_tree.hpp"

namespace vantrel::bench {

// Parses every file of `tree` once with `grammar`, spread over `threads` workers that each own one parser;
// returns the node count so that the work cannot be optimised away.
std::size_t parse_all(const SourceTree& tree, ingest::Grammar grammar, unsigned threads);

// Parses every file of `tree` once with the Python grammar, spread over `threads` workers that each own one
// parser; returns the node count so that the work cannot be optimised away.
std::size_t parse_all_python(const SourceTree& tree, unsigned threads);

}  // namespace vantrel::bench
