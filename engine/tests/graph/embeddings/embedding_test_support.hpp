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
