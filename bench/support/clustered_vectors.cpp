/*
 * Draws random points around fixed cluster centres; reproducing a data set needs the same seed and
 * the same order of construction and draws.
 */
#include "support/clustered_vectors.hpp"

#include <cmath>

namespace vantrel::bench {

ClusteredVectors::ClusteredVectors(std::size_t dim, std::size_t clusters, std::mt19937_64& random)
    : dim_(dim), clusters_(clusters), centres_(clusters * dim), directions_(clusters * kSpan * dim) {
  std::uniform_real_distribution<float> cube(-1.0f, 1.0f);
  // A deviation of 1/sqrt(dim) gives each direction an expected squared length of 1, whatever the
  // dimension.
  std::normal_distribution<float> unit(0.0f, 1.0f / std::sqrt(static_cast<float>(dim)));
  for (float& x : centres_) x = cube(random);
  for (float& x : directions_) x = unit(random);
}

std::vector<float> ClusteredVectors::draw(std::mt19937_64& random) const {
  std::normal_distribution<float> weight(0.0f, 0.3f);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  const std::size_t c = random() % clusters_;
  std::vector<float> point(centres_.begin() + static_cast<std::ptrdiff_t>(c * dim_),
                           centres_.begin() + static_cast<std::ptrdiff_t>((c + 1) * dim_));
  for (std::size_t k = 0; k < kSpan; ++k) {
    const float w = weight(random);
    // Directions lie flat by cluster, then direction: with dim 384, direction 3 of cluster 2
    // starts at (2 * 16 + 3) * 384 = 13440.
    for (std::size_t d = 0; d < dim_; ++d) point[d] += w * directions_[(c * kSpan + k) * dim_ + d];
  }
  for (float& x : point) x += noise(random);
  return point;
}

}  // namespace vantrel::bench
