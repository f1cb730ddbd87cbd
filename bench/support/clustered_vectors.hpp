#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace vantrel::bench {

// Vectors near one of `clusters` centres in [-1, 1)^dim, each inside 16 random directions of its cluster (as
// text embeddings vary along few directions) with a little isotropic noise: the shape on which an approximate
// search is easiest to get subtly wrong. The same random stream gives the same centres, directions and points.
class ClusteredVectors {
 public:
  static constexpr std::size_t kSpan = 16;

  ClusteredVectors(std::size_t dim, std::size_t clusters, std::mt19937_64& random);

  // One point of a cluster drawn from `random`.
  std::vector<float> draw(std::mt19937_64& random) const;

 private:
  std::size_t dim_;
  std::size_t clusters_;
  std::vector<float> centres_;
  std::vector<float> directions_;
};

}  // namespace vantrel::bench
