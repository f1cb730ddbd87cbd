#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// Clustered synthetic vectors made at test time from a fixed seed: `clusters` centres drawn uniformly in
// [-1, 1)^dimension, each point a centre plus Gaussian noise.
namespace tessel::graph::embeddings::testing {

inline std::vector<float> clustered_vectors(std::size_t count, std::size_t dimension, std::size_t clusters,
                                            std::uint64_t seed, float noise = 0.15f) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::normal_distribution<float> gaussian(0.0f, noise);
  std::vector<float> centres(clusters * dimension);
  for (float& c : centres) c = uniform(random);
  std::vector<float> data(count * dimension);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t centre = random() % clusters;
    for (std::size_t d = 0; d < dimension; ++d) data[i * dimension + d] = centres[centre * dimension + d] + gaussian(random);
  }
  return data;
}

// Clusters that vary along a few directions each, as text embeddings do: `clusters` centres uniform in
// [-1, 1)^dimension (from `seed`), each with `span` random directions of total spread `spread`; every point (drawn
// from `draw_seed`) is its centre plus a Gaussian mix of its cluster's directions and a little isotropic noise.
// Two draw seeds over one seed give points and queries of the same clusters.
inline std::vector<float> spanned_clusters(std::size_t count, std::size_t dimension, std::size_t clusters,
                                           std::size_t span, float spread, std::uint64_t seed,
                                           std::uint64_t draw_seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::normal_distribution<float> gaussian(0.0f, 1.0f);
  std::vector<float> centres(clusters * dimension);
  std::vector<float> directions(clusters * span * dimension);
  for (float& c : centres) c = uniform(random);
  for (float& d : directions) d = gaussian(random) * spread / std::sqrt(static_cast<float>(span));
  std::mt19937_64 draw(draw_seed);
  std::vector<float> data(count * dimension);
  std::vector<float> weights(span);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t centre = draw() % clusters;
    for (float& w : weights) w = gaussian(draw);
    for (std::size_t d = 0; d < dimension; ++d) {
      float offset = 0.01f * gaussian(draw);
      for (std::size_t k = 0; k < span; ++k) offset += weights[k] * directions[(centre * span + k) * dimension + d];
      data[i * dimension + d] = centres[centre * dimension + d] + offset;
    }
  }
  return data;
}

inline std::vector<float> norms_of(const std::vector<float>& data, std::size_t dimension) {
  std::vector<float> norms;
  for (std::size_t i = 0; i + dimension <= data.size(); i += dimension) {
    float sum = 0.0f;
    for (std::size_t d = 0; d < dimension; ++d) sum += data[i + d] * data[i + d];
    norms.push_back(std::sqrt(sum));
  }
  return norms;
}

}  // namespace tessel::graph::embeddings::testing
