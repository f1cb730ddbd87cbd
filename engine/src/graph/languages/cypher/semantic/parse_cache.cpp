/*
 * Turns statement text into a parsed and bound statement and keeps the results in a map bounded by
 * capacity. `parse_shared` looks up under a shared lock, parses with no lock held, then takes the
 * exclusive lock to store the result. `parse` goes the same way but returns a copy. Failed parses
 * are not kept, so the same faulty text is parsed again each time.
 */
#include "graph/languages/cypher/semantic/parse_cache.hpp"

#include <mutex>

#include "datatypes/hashers.hpp"

namespace tessel::graph::languages::cypher {

// Two texts can share a hash, so lookups also compare the stored text.
std::uint64_t ParseCache::key_of(std::string_view text) {
  datatypes::SipHasher h(datatypes::SipKey{0, 0});
  h.write_bytes(text);
  h.write_u8(0xFF);
  return h.finish();
}

std::expected<ParsedStatement, error::EngineError> parse_and_bind(std::string_view text) {
  ParseWork work;
  return parse_and_bind(text, work);
}

std::expected<ParsedStatement, error::EngineError> parse_and_bind(std::string_view text, ParseWork& work) {
  auto parsed = parse_statement(text, work);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // Binding reads the parsed statement, so it must come before the move in the next line.
  auto bound = std::make_shared<const semantic::BoundStatement>(semantic::bind_statement(*parsed));
  return ParsedStatement{std::move(*parsed), std::move(bound), std::make_shared<MatchNamesStore>()};
}

std::expected<ParsedStatement, error::EngineError> ParseCache::parse(std::string_view text) {
  ParseWork work;
  auto kept = parse_shared(text, work);
  if (!kept) return std::unexpected(std::move(kept.error()));
  return **kept;
}

std::expected<std::shared_ptr<const ParsedStatement>, error::EngineError> ParseCache::parse_shared(
    std::string_view text, ParseWork& work) {
  const std::uint64_t key = key_of(text);
  {
    std::shared_lock read(lock_);
    const auto it = entries_.find(key);
    if (it != entries_.end() && it->second.text == text) return it->second.parsed;
  }
  parses_.fetch_add(1, std::memory_order_relaxed);
  // Threads that miss on the same text at once may each parse it; the last to store replaces the
  // entry, and earlier callers keep theirs through the shared pointer.
  auto parsed = parse_and_bind(text, work);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto kept = std::make_shared<const ParsedStatement>(std::move(*parsed));
  std::unique_lock write(lock_);
  // The key is already in `order_`, so it is not pushed again; each kept key appears there once.
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second = Entry{std::string(text), kept};
    return kept;
  }
  // Eviction goes by insertion, not by use: with capacity 2, after A, B and a hit on A, adding C
  // drops A.
  if (entries_.size() >= capacity_ && !order_.empty()) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
  order_.push_back(key);
  entries_.emplace(key, Entry{std::string(text), kept});
  return kept;
}

std::size_t ParseCache::size() const {
  std::shared_lock read(lock_);
  return entries_.size();
}

bool ParseCache::contains(std::string_view text) const {
  std::shared_lock read(lock_);
  const auto it = entries_.find(key_of(text));
  return it != entries_.end() && it->second.text == text;
}

}  // namespace tessel::graph::languages::cypher
