#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "graph/parallel/worker_pool.hpp"

namespace vantrel::ingest {

using tessel::graph::parallel::ItemFault;

// The worker pool reserved for parsing: its threads are named "tessel-parser-<index>" and get large stacks,
// because grammar walks recurse deeply on pathological sources.
using ParserPool = tessel::graph::parallel::WorkerPool;

inline constexpr std::size_t kParserStackBytes = 16u * 1024u * 1024u;
inline constexpr std::string_view kParserThreadNamePrefix = "tessel-parser-";

// Starts a parser pool of `width` threads (at least one); fails with the system's description when a thread
// cannot start.
std::expected<std::unique_ptr<ParserPool>, std::string> create_parser_pool(unsigned width,
                                                                           std::size_t stack_bytes = kParserStackBytes);

// The parser pool a parse owns for its own length when its caller hands it none: the available parallelism
// as its width. When it cannot be started this raises the internal fault "failed to build tessel parser
// thread pool: <reason>".
std::unique_ptr<ParserPool> start_parser_pool();

}  // namespace vantrel::ingest
