#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "datatypes/hashers.hpp"
#include "datatypes/value.hpp"
#include "datatypes/value_hash.hpp"
#include "graph/dir_graph/index_layer_fwd.hpp"

namespace tessel::graph::dir_graph {

// The keyed hasher of one index layer. Default construction draws fresh keys; copying a map copies its
// hasher, so a copied layer keeps its keys. Agrees with value equality: the kind first, every NaN alike,
// -0.0 as 0.0; a key list is its length followed by each value.
class LayerKeyHash {
 public:
  LayerKeyHash() : key_(datatypes::fresh_sip_key()) {}

  std::size_t operator()(const datatypes::Value& value) const {
    datatypes::SipHasher h(key_);
    datatypes::ValueHashFeed<datatypes::SipHasher>(h).value(value);
    return h.finish();
  }
  std::size_t operator()(const ValueList& values) const {
    datatypes::SipHasher h(key_);
    h.write_u64(values.size());
    datatypes::ValueHashFeed<datatypes::SipHasher> feed(h);
    for (const datatypes::Value& v : values) feed.value(v);
    return h.finish();
  }

 private:
  datatypes::SipKey key_;
};

// Keys of the value-keyed tables: structural equality (one kind, equal payloads, NaN equal to NaN).
struct LayerKeyEq {
  bool operator()(const datatypes::Value& a, const datatypes::Value& b) const noexcept { return a.eq(b); }
  bool operator()(const ValueList& a, const ValueList& b) const noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!a[i].eq(b[i])) return false;
    }
    return true;
  }
};

// The total order of values (kinds ranked first), as the ordered layers sort their keys.
struct ValueTotalLess {
  bool operator()(const datatypes::Value& a, const datatypes::Value& b) const noexcept { return a.cmp(b) < 0; }
};

}  // namespace tessel::graph::dir_graph
