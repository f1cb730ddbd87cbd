#pragma once

#include "hashing/flat_hash.hpp"

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::mutation {

using NamedProperties = std::vector<std::pair<std::string, datatypes::Value>>;

// Property names in the order first met, each once.
struct PropertyNameList {
  std::vector<std::string> names;
  hashing::FlatHashSet<std::string> seen;
  void add(const NamedProperties& properties);
};

// The nodes of one type of the source graph, in source node order.
struct NodeTypeBatch {
  struct Row {
    datatypes::Value id;
    datatypes::Value title;
    NamedProperties properties;  // without "id" and "title"
  };
  PropertyNameList property_names;
  std::vector<Row> rows;
};

// A source node that carries labels besides its type.
struct SecondaryLabelRecord {
  std::string node_type;
  datatypes::Value id;
  std::vector<std::string> labels;
};

// The relationships of one (connection type, source type, target type) of the source graph, in edge order.
struct ConnectionTypeBatch {
  struct Row {
    datatypes::Value source_id;
    datatypes::Value target_id;
    NamedProperties properties;
  };
  std::string source_type;
  std::string target_type;
  PropertyNameList property_names;
  std::vector<Row> rows;
};

using ConnectionBatchKey = std::tuple<std::string, std::string, std::string>;

// A whole source graph read into the tables the batches take.
struct ExtensionSources {
  std::map<std::string, NodeTypeBatch> node_batches;
  std::vector<SecondaryLabelRecord> labels;
  std::map<ConnectionBatchKey, ConnectionTypeBatch> connection_batches;
};

// Reads every live node and edge of the source, then checks that every name the copy brings can be interned
// in the target: a name whose key the target (or an earlier name of the source) holds for another text
// fails with "InternedKey hash collision at {key}: '{name}' conflicts with '{existing}'". Reads only.
std::expected<ExtensionSources, std::string> collect_extension_sources(const dir_graph::DirGraph& source,
                                                                       const dir_graph::DirGraph& target);

// Columns: the id column, the title column, then the batch's property names; a property a row lacks is Null.
std::expected<datatypes::DataFrame, std::string> node_batch_frame(const NodeTypeBatch& batch, std::string_view id_name,
                                                                  std::string_view title_name);
// Columns: "src_id", "tgt_id", then the batch's property names.
std::expected<datatypes::DataFrame, std::string> connection_batch_frame(const ConnectionTypeBatch& batch);

}  // namespace tessel::graph::mutation
