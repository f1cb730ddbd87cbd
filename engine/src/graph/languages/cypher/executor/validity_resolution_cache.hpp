#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "graph/features/temporal/valid_time_records.hpp"

// The bounds valid_at() and valid_during() read for one kind of entity, kept for the statement so that the
// declaration lookups run once per kind rather than once per row. Eight slots, each filled once; a key that
// finds no free slot is resolved on every call instead, with the same answer. Every statement's executor holds
// one while few statements ask for validity, so the slots are allocated by the first store.
namespace tessel::graph::languages::cypher::executor {

// The two properties that bound an entity's validity, and how they are compared.
struct ValidityFields {
  std::string from;
  std::string to;
  features::temporal::ValidityConvention convention = features::temporal::ValidityConvention::Closed;

  friend bool operator==(const ValidityFields&, const ValidityFields&) = default;
};

// What a resolution is kept under: the entity's type key, the source node's type key of a relationship, and
// the field names the call gave, if any.
struct ValidityResolutionKey {
  std::uint64_t type_key = 0;
  std::optional<std::uint64_t> source_type_key;
  std::optional<std::pair<std::string, std::string>> explicit_fields;

  friend bool operator==(const ValidityResolutionKey&, const ValidityResolutionKey&) = default;
};

// A kept resolution: the fields, or none when the type has no usable declaration.
using ValidityResolution = std::optional<ValidityFields>;

class ValidityResolutionCache {
 public:
  static constexpr std::size_t kSlots = 8;

  // The resolution kept under the key, if any.
  std::optional<ValidityResolution> find(const ValidityResolutionKey& key) const;
  // Keeps the resolution in the first free slot; the first resolution kept for a key stays.
  void store(const ValidityResolutionKey& key, const ValidityResolution& resolution);

 private:
  struct Slot {
    ValidityResolutionKey key;
    ValidityResolution resolution;
  };
  mutable std::mutex fill_;
  // Null until the first store, which sets it under `fill_` before it publishes its slot through `filled_`;
  // a reader that loads a nonzero count with acquire therefore sees the slots.
  std::unique_ptr<std::array<Slot, kSlots>> slots_;
  // Slots below this count are filled and never change again.
  std::atomic<std::size_t> filled_{0};
};

}  // namespace tessel::graph::languages::cypher::executor
