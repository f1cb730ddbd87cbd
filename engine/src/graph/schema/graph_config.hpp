#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/temporal.hpp"

namespace tessel::graph::dir_graph {

// The default valid time: today (0), every instant (1) or one calendar date (2).
struct ValidTimeDefault {
  enum class Kind : std::uint32_t { Today = 0, All = 1, Date = 2 };
  Kind kind = Kind::Today;
  datatypes::Date date;

  friend bool operator==(const ValidTimeDefault&, const ValidTimeDefault&) = default;
};

// "today", "all", or the date as "%Y-%m-%d".
std::string valid_time_default_text(const ValidTimeDefault& value);

// How a node type assembles spatial values from its properties.
struct SpatialConfig {
  std::optional<std::pair<std::string, std::string>> location;  // latitude property, longitude property
  std::optional<std::string> geometry;
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> points;
  std::map<std::string, std::string, std::less<>> shapes;

  friend bool operator==(const SpatialConfig&, const SpatialConfig&) = default;
};

// The time-series schema of a node type; the values are carried, not checked.
struct TimeseriesConfig {
  std::string resolution;  // "day", "month" or "year" for the time-series functions
  std::vector<std::string> channels;
  std::map<std::string, std::string, std::less<>> units;  // channel -> unit text
  std::optional<std::string> bin_type;

  friend bool operator==(const TimeseriesConfig&, const TimeseriesConfig&) = default;
};

// Which library versions wrote the graph.
struct WriterVersions {
  std::string library_version;
  std::string oldest_writer;
  std::uint32_t format_revision = 0;
};

// A note a load attaches to a graph whose oldest writer is known to have left defects in its data.
struct DataAdvisory {
  std::string code;
  std::string writer;  // the graph's oldest writer version
  std::string message;
  std::vector<std::string> items;  // the flagged names, sorted

  friend bool operator==(const DataAdvisory&, const DataAdvisory&) = default;
};

// The change-capture hand-off point restored from a saved graph.
struct CdcHandoff {
  std::uint64_t epoch = 0;
  std::uint64_t last_seq = 0;

  friend bool operator==(const CdcHandoff&, const CdcHandoff&) = default;
};

// How many relationships of one connection type run from one node type to another.
struct ConnectivityTriple {
  std::string src;
  std::string conn;
  std::string tgt;
  std::uint64_t count = 0;

  friend bool operator==(const ConnectivityTriple&, const ConnectivityTriple&) = default;
};

inline constexpr const char* kLibraryVersion = "0.20.0";
inline constexpr std::uint32_t kFormatRevision = 8;

}  // namespace tessel::graph::dir_graph
