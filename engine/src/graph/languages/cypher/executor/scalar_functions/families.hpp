#pragma once

#include "graph/languages/cypher/executor/expression/functions.hpp"

// The families of the scalar function library, each a sorted table of its names. Each answers only its own
// names; the library (library.hpp) asks them in a fixed order.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

using expression::ScalarFunctionFamily;

// Case mapping, toString, trimming, slicing, replace, split and the text_* functions.
ScalarFunctionFamily text_functions() noexcept;
// Conversions to numbers, rounding, logarithms and trigonometry.
ScalarFunctionFamily numeric_functions() noexcept;
// Temporal constructors, date arithmetic, differences and the .truncate functions.
ScalarFunctionFamily temporal_functions() noexcept;
// Labels, types, ids, keys, properties, degrees, path members and endpoints.
ScalarFunctionFamily graph_functions() noexcept;
// size, length, head, last, reverse, range and coalesce.
ScalarFunctionFamily collection_functions() noexcept;
// point, distance, the geometry predicates, measures and constructions.
ScalarFunctionFamily spatial_functions() noexcept;
// ts_at, ts_sum and the other readers of node time series.
ScalarFunctionFamily timeseries_functions() noexcept;
// dot, cosine and norm over numeric lists.
ScalarFunctionFamily vector_functions() noexcept;
// Random numbers and UUIDs, JSON, score fusion, the valid-time tests and the guards for misplaced calls.
ScalarFunctionFamily utility_functions() noexcept;
// tail and toBoolean, asked after every other family.
ScalarFunctionFamily tail_and_to_boolean_functions() noexcept;

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
