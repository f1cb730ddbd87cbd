#pragma once

namespace tessel::graph::storage::column_store {

// Joins lambdas into one visitor for std::visit.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace tessel::graph::storage::column_store
