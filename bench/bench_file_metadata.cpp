// Writing and reading the metadata record of a graph with 200 node types and 100 connection types, in the
// pretty form of `metadata.json` and the compact key-sorted form of a `.tsl` head. The baseline of the same
// process is a generic document parse of the same text (nlohmann::json); compare the readers to it as ratios.
// Bytes per second are of the record's text; the time per iteration is the time per record.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

#include "graph/io/metadata/file_metadata.hpp"

namespace {

using namespace tessel::graph;
using io::metadata::FileMetadata;

// Every value comes from the loop counters, with no randomness or input, so each run measures the
// same text. Types are built first, then the connections that name them.
FileMetadata large_record() {
  FileMetadata m;
  m.core_data_version = 4;
  m.library_version = "0.20.0";
  // Must be set before the loop, which reaches into it through `->` to add one node schema per
  // type.
  m.schema_definition = schema::SchemaDefinition{};
  for (int t = 0; t < 200; ++t) {
    const std::string type = "NodeType" + std::to_string(t);
    auto& dtypes = m.node_type_metadata[type];
    // Even numbers are String and odd ones Int64, so each type gets four of each: property_0 is
    // String, property_1 is Int64.
    for (int p = 0; p < 8; ++p) dtypes["property_" + std::to_string(p)] = p % 2 == 0 ? "String" : "Int64";
    m.property_index_keys.push_back({type, "name"});
    m.id_field_aliases[type] = "qualified_name";
    m.title_field_aliases[type] = "name";
    io::metadata::PortableColumnSection section{type, 4096u + static_cast<unsigned>(t), 1000, {}};
    // The section lists the same properties as the type's metadata, but with lower-case type
    // names: "Int64" becomes "int64".
    for (const auto& [property, dtype] : dtypes) section.columns[property] = dtype == "String" ? "string" : "int64";
    // The product wraps at 32 bits, which is well defined for unsigned values. The multiplier is
    // odd, so the 200 digests all differ, and t + 1 keeps the first from being zero.
    m.section_digests["columns:" + type] = 0x9E3779B9u * static_cast<std::uint32_t>(t + 1);
    m.column_sections.push_back(std::move(section));
    schema::NodeSchemaDefinition node;
    node.required_fields = {"name"};
    node.field_types = {{"name", "String"}};
    m.schema_definition->node_schemas.emplace(type, std::move(node));
  }
  // Both optional members need a value, even an empty one, before the loop below dereferences
  // them.
  m.edge_type_counts.emplace();
  m.type_connectivity.emplace();
  for (int c = 0; c < 100; ++c) {
    const std::string conn = "CONNECTION_" + std::to_string(c);
    dir_graph::ConnectionTypeInfo info;
    // c + s is at most 101, so the sources are three different existing types. The target does
    // wrap: c = 30 gives 210 % 200, that is NodeType10.
    for (int s = 0; s < 3; ++s) info.source_types.insert("NodeType" + std::to_string((c + s) % 200));
    info.target_types.insert("NodeType" + std::to_string((c * 7) % 200));
    info.property_types = {{"weight", "Float64"}, {"line", "Int64"}};
    m.connection_type_metadata.emplace(conn, std::move(info));
    m.edge_type_counts->emplace(conn, 1000u + static_cast<unsigned>(c));
    // Repeats the source and target formulas above, so the triples name the same ends as the
    // connection's metadata; change both together. This gives 300 triples.
    for (int s = 0; s < 3; ++s) {
      m.type_connectivity->push_back({"NodeType" + std::to_string((c + s) % 200), conn,
                                      "NodeType" + std::to_string((c * 7) % 200), 300u + static_cast<unsigned>(s)});
    }
  }
  m.section_digests["topology"] = 12345;
  m.topology_compressed_size = 1 << 20;
  return m;
}

const FileMetadata& record() {
  // Built on the first call and kept for the process, so the writers and readers all work from one
  // record.
  static const FileMetadata kRecord = large_record();
  return kRecord;
}

void BM_WritePretty(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = io::metadata::write_file_metadata_json_pretty(record());
    // The record never changes, so the last size holds for every iteration and can be multiplied
    // by their count below.
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["record_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WritePretty)->Unit(benchmark::kMicrosecond);

void BM_WriteCompactSorted(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Unlike the pretty writer, this one returns a result that has to be unwrapped.
    std::string text = io::metadata::write_file_metadata_json_compact(record()).value();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["record_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteCompactSorted)->Unit(benchmark::kMicrosecond);

template <bool kPretty>
void BM_Read(benchmark::State& state) {
  // Written before the loop, so only parsing is timed. Both forms go through the same parser; the
  // flag changes just the input text.
  const std::string text = kPretty ? io::metadata::write_file_metadata_json_pretty(record())
                                   : io::metadata::write_file_metadata_json_compact(record()).value();
  for (auto _ : state) {
    auto read = io::metadata::parse_file_metadata_json(text);
    if (!read) state.SkipWithError(read.error().text().c_str());
    benchmark::DoNotOptimize(read);
  }
  // The two forms differ in length, so compare them by time per record rather than by bytes per
  // second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Read<true>)->Name("BM_ReadPretty")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read<false>)->Name("BM_ReadCompact")->Unit(benchmark::kMicrosecond);

// Baseline: a generic parse of the same compact text into a document tree, building no record.
void BM_BaselineGenericParseCompact(benchmark::State& state) {
  // The same text BM_ReadCompact parses, so the ratio of their times compares equal input.
  const std::string text = io::metadata::write_file_metadata_json_compact(record()).value();
  for (auto _ : state) {
    // Throws on malformed text, so no result is checked here. The tree is freed at the end of each
    // iteration, within the timed loop, as the record is in BM_Read.
    auto document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BaselineGenericParseCompact)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
