#pragma once

#include <cstddef>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

struct GEOSGeom_t;

namespace tessel::graph::languages::cypher::executor {

// The geometries a statement has parsed from WKT texts, so that a text repeated across rows (a constant
// argument, a node's stored shape met again) is parsed once. Texts come from outside: the cache holds at most
// kMaxEntries texts of at most kMaxBytes in total and starts afresh when the next would pass either bound, so a
// statement over millions of distinct shapes keeps a bounded footprint. Worker threads share it: lookups take
// the read lock, and a geometry is parsed outside any lock and inserted under the write lock.
class ParsedGeometryCache {
 public:
  using Geometry = std::shared_ptr<const GEOSGeom_t>;
  static constexpr std::size_t kMaxEntries = 4096;
  static constexpr std::size_t kMaxBytes = std::size_t{16} << 20;

  Geometry find(std::string_view text) const;
  void insert(std::string_view text, Geometry geometry);
  std::size_t size() const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, Geometry, Hash, std::equal_to<>> entries_;
  std::size_t bytes_ = 0;
};

}  // namespace tessel::graph::languages::cypher::executor
