#include "graph/dir_graph/index_key_hash.hpp"

#include <random>

namespace tessel::graph::dir_graph {

datatypes::SipKey fresh_sip_key() {
  thread_local std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  const std::uint64_t k0 = generator();
  const std::uint64_t k1 = generator();
  return datatypes::SipKey{k0, k1};
}

}  // namespace tessel::graph::dir_graph
