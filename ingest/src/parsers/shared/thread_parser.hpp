#pragma once

#include "parsers/grammar.hpp"

struct TSParser;

namespace vantrel::ingest {

// The calling thread's tree-sitter parser for `grammar`, created on the thread's first use of that grammar and
// kept until the thread ends. Every thread thus owns one parser per grammar; a parse borrows it exclusively
// and must not hold it across another parse of the same grammar on this thread.
TSParser* thread_parser(Grammar grammar);

}  // namespace vantrel::ingest
