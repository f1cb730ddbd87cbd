/*
 * Creates parser pools from the general worker pool, with the parser thread name prefix. The
 * starter takes its width from the available parallelism and turns a returned failure into an
 * exception.
 */
#include "parsers/mod/parser_pool.hpp"

#include <stdexcept>

#include "graph/parallel/available_parallelism.hpp"

namespace vantrel::ingest {

std::expected<std::unique_ptr<ParserPool>, std::string> create_parser_pool(unsigned width, std::size_t stack_bytes) {
  return ParserPool::create(width, kParserThreadNamePrefix, stack_bytes);
}

std::unique_ptr<ParserPool> start_parser_pool() {
  auto started = create_parser_pool(tessel::graph::parallel::available_parallelism());
  if (!started) throw std::runtime_error("failed to build tessel parser thread pool: " + started.error());
  return std::move(*started);
}

}  // namespace vantrel::ingest
