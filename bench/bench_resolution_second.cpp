// The second family of resolution stages (web routes with Django URL configurations, decorators, function and
// constant references, reference sites, control transfers, aliases, Python bindings and the service-call pass
// over a graph) on the parse of /usr/lib/python3.11, against the parse of the same tree at 8 threads in the
// same run. A Python tree has no assembly records, so the assembly stages get records derived from the tree:
// one transfer per call site (kind cycling through call, jump and branch), and reference sites and address
// links between each function and a few constants of its file, which gives them the volume of a large
// assembly tree.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "builder/assembly_edges/aliases.hpp"
#include "builder/assembly_edges/constant_references.hpp"
#include "builder/assembly_edges/transfers.hpp"
#include "builder/binding_edges/binding_edges.hpp"
#include "builder/dedup_parse_result.hpp"
#include "builder/function_edges/function_edges.hpp"
#include "builder/parse_source_tree.hpp"
#include "builder/routes/web_routes.hpp"
#include "builder/service_calls/service_calls.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/mutation/node_batch.hpp"
#include "parsers/mod/parser_pool.hpp"

namespace {

using namespace vantrel::ingest;
using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;

constexpr const char* kRoot = "/usr/lib/python3.11";
constexpr unsigned kParseThreads = 8;

ParserPool& parse_pool() {
  static const std::unique_ptr<ParserPool> pool = std::move(*create_parser_pool(kParseThreads));
  return *pool;
}

ParseResult parse_stdlib() {
  const std::filesystem::path roots[] = {kRoot};
  SourceParseSetup setup;
  setup.pool = &parse_pool();
  ParseResult parse = parse_source_tree(roots, kRoot, false, std::nullopt, setup);
  dedup_parse_result(parse);
  return parse;
}

// The parse with assembly-shaped records derived from its calls and constant mentions.
const ParseResult& stdlib() {
  static const ParseResult parse = [] {
    ParseResult p = parse_stdlib();
    std::map<std::string_view, std::vector<const ParsedConstant*>> constants_by_file;
    for (const ParsedConstant& c : p.constants) constants_by_file[c.file_path].push_back(&c);
    std::map<std::string_view, std::string_view> function_by_name;
    for (const ParsedFunction& f : p.functions) function_by_name.emplace(f.name, f.qualified_name);
    for (const ParsedFunction& f : p.functions) {
      for (const CallSite& call : f.calls) {
        ParsedTransfer t;
        t.caller = f.qualified_name;
        t.raw_target = call.target;
        if (const auto found = function_by_name.find(call.target); found != function_by_name.end()) {
          t.target = std::string(found->second);
        }
        t.kind = static_cast<std::uint8_t>(call.line % 3);
        t.line = call.line;
        p.transfers.push_back(std::move(t));
      }
      // Up to four constants of the function's own file, each read or written on two lines of the function
      // and holding the function's address, as an assembly routine and its storage would.
      const auto local = constants_by_file.find(f.file_path);
      if (local == constants_by_file.end()) continue;
      for (std::size_t i = 0; i < local->second.size() && i < 4; ++i) {
        const ParsedConstant& c = *local->second[i];
        for (std::uint32_t k = 0; k < 2; ++k) {
          p.references.push_back(SymbolRef{f.qualified_name, c.qualified_name, f.line_number + k, k == 0 ? "CA" : "TS",
                                           static_cast<std::uint8_t>((f.line_number + i + k) % 5)});
        }
        p.aliases.push_back(SymbolAlias{c.qualified_name, f.qualified_name, 1, 1, c.line_number, f.name});
      }
    }
    return p;
  }();
  return parse;
}

// The graph the service-call pass reads: every function and every route of the tree, plus one route at "/"
// so that the pass searches every function body even when the tree declares no route.
const DirGraph& stdlib_graph() {
  static const DirGraph graph = [] {
    const ParseResult& p = stdlib();
    DirGraph g = DirGraph::new_empty();
    std::vector<std::vector<Value>> functions;
    for (const ParsedFunction& f : p.functions) {
      functions.push_back({Value::string(f.qualified_name), Value::string(f.file_path), Value::int64(f.line_number),
                           f.end_line ? Value::int64(*f.end_line) : Value::null()});
    }
    std::vector<std::vector<Value>> routes = {{Value::string("root"), Value::string("/")}};
    for (const routes::RouteRecord& r : routes::extract_web_routes(p.files, p.functions, p.constants).routes) {
      routes.push_back({Value::string(r.route_id), Value::string(r.path)});
    }
    auto function_frame =
        DataFrame::from_rows({"qualified_name", "file_path", "line_number", "end_line"}, std::move(functions));
    auto route_frame = DataFrame::from_rows({"id", "path"}, std::move(routes));
    if (!function_frame || !route_frame ||
        !tessel::graph::mutation::add_nodes_batch(g, std::move(*function_frame), "Function", "qualified_name",
                                                  std::nullopt, std::nullopt) ||
        !tessel::graph::mutation::add_nodes_batch(g, std::move(*route_frame), "Route", "id", std::nullopt,
                                                  std::nullopt)) {
      std::cerr << "could not build the benchmark graph\n";
    }
    return g;
  }();
  return graph;
}

void BM_SourceParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_stdlib().functions.size());
}

void BM_WebRoutes(benchmark::State& state) {
  const ParseResult& p = stdlib();
  for (auto _ : state) benchmark::DoNotOptimize(routes::extract_web_routes(p.files, p.functions, p.constants));
}

void BM_Decorators(benchmark::State& state) {
  const ParseResult& p = stdlib();
  for (auto _ : state) benchmark::DoNotOptimize(function_edges::resolve_decorators(p.functions));
  state.counters["rows"] = static_cast<double>(function_edges::resolve_decorators(p.functions).size());
}

void BM_FunctionReferences(benchmark::State& state) {
  const ParseResult& p = stdlib();
  for (auto _ : state) benchmark::DoNotOptimize(function_edges::resolve_function_references(p.functions));
  state.counters["rows"] = static_cast<double>(function_edges::resolve_function_references(p.functions).size());
}

void BM_ConstantReferences(benchmark::State& state) {
  const ParseResult& p = stdlib();
  for (auto _ : state) benchmark::DoNotOptimize(assembly_edges::resolve_constant_references(p.functions, p.constants));
}

void BM_ReferenceSites(benchmark::State& state) {
  const ParseResult& p = stdlib();
  for (auto _ : state) {
    benchmark::DoNotOptimize(assembly_edges::aggregate_reference_sites(p.references, p.functions, p.constants));
  }
  state.counters["sites"] = static_cast<double>(p.references.size());
}

void BM_Transfers(benchmark::State& state) {
  const ParseResult& p = stdlib();
  for (auto _ : state) benchmark::DoNotOptimize(assembly_edges::aggregate_transfers(p.transfers, p.functions));
  state.counters["transfers"] = static_cast<double>(p.transfers.size());
}

void BM_Aliases(benchmark::State& state) {
  const ParseResult& p = stdlib();
  for (auto _ : state) benchmark::DoNotOptimize(assembly_edges::resolve_alias_edges(p.aliases, p.functions, p.constants));
  state.counters["links"] = static_cast<double>(p.aliases.size());
}

void BM_Bindings(benchmark::State& state) {
  const ParseResult& p = stdlib();
  for (auto _ : state) {
    benchmark::DoNotOptimize(binding_edges::resolve_pyo3_bindings(p.functions));
    benchmark::DoNotOptimize(binding_edges::resolve_ffi_exposures(p.functions, p.classes));
  }
}

void BM_ServiceCalls(benchmark::State& state) {
  const DirGraph& graph = stdlib_graph();
  for (auto _ : state) benchmark::DoNotOptimize(service_calls::find_service_calls(graph, kRoot));
}

// Every stage of this family in loader order, the service-call pass last as the build driver runs it.
void BM_AllStages(benchmark::State& state) {
  const ParseResult& p = stdlib();
  const DirGraph& graph = stdlib_graph();
  for (auto _ : state) {
    benchmark::DoNotOptimize(routes::extract_web_routes(p.files, p.functions, p.constants));
    benchmark::DoNotOptimize(assembly_edges::aggregate_transfers(p.transfers, p.functions));
    benchmark::DoNotOptimize(assembly_edges::resolve_constant_references(p.functions, p.constants));
    benchmark::DoNotOptimize(assembly_edges::aggregate_reference_sites(p.references, p.functions, p.constants));
    benchmark::DoNotOptimize(assembly_edges::resolve_alias_edges(p.aliases, p.functions, p.constants));
    benchmark::DoNotOptimize(function_edges::resolve_function_references(p.functions));
    benchmark::DoNotOptimize(function_edges::resolve_decorators(p.functions));
    benchmark::DoNotOptimize(binding_edges::resolve_ffi_exposures(p.functions, p.classes));
    benchmark::DoNotOptimize(binding_edges::resolve_pyo3_bindings(p.functions));
    benchmark::DoNotOptimize(service_calls::find_service_calls(graph, kRoot));
  }
}

void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_SourceParse)->Apply(configure);
BENCHMARK(BM_WebRoutes)->Apply(configure);
BENCHMARK(BM_Decorators)->Apply(configure);
BENCHMARK(BM_FunctionReferences)->Apply(configure);
BENCHMARK(BM_ConstantReferences)->Apply(configure);
BENCHMARK(BM_ReferenceSites)->Apply(configure);
BENCHMARK(BM_Transfers)->Apply(configure);
BENCHMARK(BM_Aliases)->Apply(configure);
BENCHMARK(BM_Bindings)->Apply(configure);
BENCHMARK(BM_ServiceCalls)->Apply(configure);
BENCHMARK(BM_AllStages)->Apply(configure);

// After the table: each stage's median time over the parse's median time.
class StageRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto base = medians_.find("BM_SourceParse");
    if (base == medians_.end() || base->second <= 0) return;
    for (const auto& [name, median] : medians_) {
      if (name != base->first) std::cout << name << " / BM_SourceParse (8 threads): " << median / base->second << "\n";
    }
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  StageRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
