#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "graph/storage/column_store/type_schema.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::testing {

using graph::storage::column_store::PropertyKey;

// The graph's interner, handing out keys as the column store holds them (their 64-bit values).
class TestKeyNames {
 public:
  PropertyKey intern(std::string_view name) { return interner_.intern(name).value; }
  operator graph::storage::StringInterner&() { return interner_; }
  operator const graph::storage::StringInterner&() const { return interner_; }

 private:
  graph::storage::StringInterner interner_;
};

// Builds one overflow record: a u16 count, then per entry a u64 key, a u8 tag and the payload.
class RecordBuilder {
 public:
  template <class T>
  RecordBuilder& fixed(PropertyKey key, std::uint8_t tag, T payload) {
    head(key, tag);
    append(payload);
    return *this;
  }
  RecordBuilder& sized(PropertyKey key, std::uint8_t tag, const std::vector<std::uint8_t>& payload) {
    head(key, tag);
    append(static_cast<std::uint32_t>(payload.size()));
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return *this;
  }
  RecordBuilder& text(PropertyKey key, std::string_view text) {
    return sized(key, 6, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  // Overrides the entry count written in front.
  RecordBuilder& count(std::uint16_t count) {
    count_ = count;
    return *this;
  }
  std::vector<std::uint8_t> build() const {
    std::vector<std::uint8_t> out(2);
    const std::uint16_t count = count_ ? *count_ : entries_;
    std::memcpy(out.data(), &count, 2);
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    return out;
  }

  template <class T>
  static std::vector<std::uint8_t> le(T value) {
    std::vector<std::uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
  }

 private:
  void head(PropertyKey key, std::uint8_t tag) {
    append(key);
    bytes_.push_back(tag);
    ++entries_;
  }
  template <class T>
  void append(T value) {
    const auto bytes = le(value);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }

  std::vector<std::uint8_t> bytes_;
  std::uint16_t entries_ = 0;
  std::optional<std::uint16_t> count_;
};

// Concatenated records and their offsets, as a bag stores them.
struct Bag {
  std::vector<std::uint64_t> offsets{0};
  std::vector<std::uint8_t> data;

  Bag& add(const std::vector<std::uint8_t>& record) {
    data.insert(data.end(), record.begin(), record.end());
    offsets.push_back(data.size());
    return *this;
  }
};

}  // namespace tessel::testing
