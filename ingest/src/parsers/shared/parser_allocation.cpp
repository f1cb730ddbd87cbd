/*
 * Wraps the C allocation functions so that a refusal becomes an exception, and registers them with
 * tree-sitter beside plain std::free, which matches because the blocks come from the C heap.
 */
#include "parsers/shared/parser_allocation.hpp"

#include <tree_sitter/api.h>

#include <cstdlib>
#include <new>

namespace vantrel::ingest {
namespace {

void* refusing_malloc(std::size_t size) {
  void* block = std::malloc(size);
  // Null for a zero size is a permitted answer, not a refusal.
  if (block == nullptr && size > 0) throw std::bad_alloc();
  return block;
}

void* refusing_calloc(std::size_t count, std::size_t size) {
  void* block = std::calloc(count, size);
  if (block == nullptr && count > 0 && size > 0) throw std::bad_alloc();
  return block;
}

void* refusing_realloc(void* block, std::size_t size) {
  void* grown = std::realloc(block, size);
  if (grown == nullptr && size > 0) throw std::bad_alloc();  // `block` is still the caller's, unchanged
  return grown;
}

}  // namespace

void use_refusing_parser_allocation() {
  // Initialization of a local static runs once even when threads arrive together.
  static const bool installed = [] {
    ts_set_allocator(refusing_malloc, refusing_calloc, refusing_realloc, std::free);
    return true;
  }();
  (void)installed;
}

}  // namespace vantrel::ingest
