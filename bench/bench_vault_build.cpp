// The vault build of a generated 100,000-note vault and of the largest real markdown tree on the machine
// (/usr/share/doc), each against a raw CommonMark parse of the same files (read and parse, nothing kept) at the
// same width in the same run, with the heap the built graph holds. Then the embed targets of a generated vault:
// a build alone, a first build that embeds every note, and a rebuild of unchanged notes that carries the vectors
// over and sends nothing to the model.
#include <benchmark/benchmark.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graph/embeddings/text_embedder.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "vault/bundle_walk.hpp"
#include "vault/vault_build.hpp"
#include "vault/vault_embeddings.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantrel::ingest::vault;

constexpr unsigned kThreads = 2;
constexpr int kGeneratedNotes = 100000;

double heap_bytes_in_use() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// 100,000 notes in 100 folders, each with front matter, a heading, three wiki links, a markdown link, a tag and a
// link to a page that does not exist; written once per process under the temporary directory.
const fs::path& generated_vault() {
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / ("vantrel_bench_vault_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (int i = 0; i < kGeneratedNotes; ++i) {
      const fs::path folder = dir / ("area" + std::to_string(i % 100));
      if (i < 100) fs::create_directories(folder);
      std::ofstream out(folder / ("note" + std::to_string(i) + ".md"));
      out << "---\ntype: Topic\ntags: [t" << i % 50 << ", shared]\nrank: " << i << "\n---\n# Note " << i
          << "\n\nLinks to [[note" << (i * 7 + 1) % kGeneratedNotes << "]], [[note" << (i * 13 + 5) % kGeneratedNotes
          << "|alias]] and [[area" << (i + 1) % 100 << "/note" << (i + 1) % kGeneratedNotes << "]]; see [doc](note"
          << (i + 2) % kGeneratedNotes << ".md) and [[missing " << i % 1000 << "]]. #topic/" << i % 20 << "\n\n"
          << "- item one\n- item `code [[not a link]]`\n\n```\n[[fenced]]\n```\n";
    }
    return dir;
  }();
  return root;
}

std::vector<fs::path> note_paths(const fs::path& root) {
  VaultConfig config = vault_build_options(VaultDialect::obsidian);
  auto walk = walk_bundle(root, config);
  std::vector<fs::path> paths;
  if (walk) {
    for (const BundleFile& file : walk->notes) paths.push_back(file.path);
  }
  return paths;
}

void raw_parse(benchmark::State& state, const fs::path& root) {
  const std::vector<fs::path> paths = note_paths(root);
  cmark_gfm_core_extensions_ensure_registered();
  for (auto _ : state) {
    std::atomic<std::size_t> nodes{0};
    tessel::graph::parallel::for_each_index_parallel(paths.size(), kThreads, [&](std::size_t i) {
      std::ifstream in(paths[i], std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      const std::string body = text.str();
      cmark_parser* parser = cmark_parser_new(CMARK_OPT_SOURCEPOS);
      cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension("table"));
      cmark_parser_feed(parser, body.data(), body.size());
      cmark_node* document = cmark_parser_finish(parser);
      cmark_iter* iter = cmark_iter_new(document);
      std::size_t count = 0;
      while (cmark_iter_next(iter) != CMARK_EVENT_DONE) ++count;
      nodes += count;
      cmark_iter_free(iter);
      cmark_node_free(document);
      cmark_parser_free(parser);
    });
    benchmark::DoNotOptimize(nodes.load());
  }
  state.counters["files"] = static_cast<double>(paths.size());
}

void vault_build(benchmark::State& state, const fs::path& root, VaultDialect dialect) {
  double notes = 0, edges = 0, heap = 0, errors = 0;
  for (auto _ : state) {
    const double before = heap_bytes_in_use();
    auto built = build_vault_graph(root, vault_build_options(dialect), kThreads);
    if (!built) return state.SkipWithError(built.error().c_str());
    heap = heap_bytes_in_use() - before;
    notes = static_cast<double>(built->report.concepts);
    errors = static_cast<double>(built->report.errors.size());
    edges = 0;
    for (const auto& [type, count] : built->report.edges) edges += static_cast<double>(count);
  }
  state.counters["notes"] = notes;
  state.counters["edges"] = edges;
  state.counters["errors"] = errors;
  state.counters["graph_heap_MB"] = heap / 1e6;
}

// One note of 20,000 sections, each a paragraph with a block anchor, a chunk directive and a callout, twice:
// under a declaration with every construct rule, and under one without a `structure:` section (the baseline).
constexpr int kStructureSections = 20000;
const fs::path& structure_vault(bool with_rules) {
  static const auto write = [](bool rules) {
    const fs::path dir = fs::temp_directory_path() /
                         ("vantrel_bench_structure_" + std::to_string(::getpid()) + (rules ? "_rules" : "_plain"));
    fs::remove_all(dir);
    fs::create_directories(dir / ".tessel");
    std::ofstream(dir / ".tessel" / "vault.yaml")
        << "tessel_vault: 1\n"
        << (rules ? "structure: {sections: {}, chunks: {}, callouts: {}, code_fences: {}, ordered_lists: {}}\n" : "");
    std::ofstream out(dir / "big.md");
    out << "---\ntitle: Big\n---\n";
    for (int i = 0; i < kStructureSections; ++i) {
      out << "# Part " << i << "\nSome words of part " << i << " ^b" << i << "\n\n<!-- tessel chunk -->\n\n"
          << "> [!note] Aside\n> text\n\n1. one\n2. two\n\n";
    }
    return dir;
  };
  // Removed again when the process ends.
  struct Written {
    fs::path path;
    ~Written() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  };
  static const Written with{write(true)};
  static const Written without{write(false)};
  return with_rules ? with.path : without.path;
}

void BM_GeneratedRawParse(benchmark::State& state) { raw_parse(state, generated_vault()); }
void BM_StructureRulesOneLargeNote(benchmark::State& state) {
  vault_build(state, structure_vault(true), VaultDialect::obsidian);
}
void BM_StructureBaselineOneLargeNote(benchmark::State& state) {
  vault_build(state, structure_vault(false), VaultDialect::obsidian);
}
void BM_GeneratedVaultBuild(benchmark::State& state) { vault_build(state, generated_vault(), VaultDialect::obsidian); }
void BM_UsrShareDocRawParse(benchmark::State& state) { raw_parse(state, "/usr/share/doc"); }
void BM_UsrShareDocVaultBuild(benchmark::State& state) { vault_build(state, "/usr/share/doc", VaultDialect::obsidian); }

BENCHMARK(BM_GeneratedRawParse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StructureBaselineOneLargeNote)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StructureRulesOneLargeNote)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GeneratedVaultBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UsrShareDocRawParse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UsrShareDocVaultBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// 20,000 notes of one label, each with a summary the declaration names as an embed target.
constexpr int kEmbedNotes = 20000;
constexpr std::size_t kEmbedDimension = 64;
const fs::path& embed_vault() {
  struct Written {
    fs::path path;
    ~Written() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  };
  static const Written written{[] {
    const fs::path dir = fs::temp_directory_path() / ("vantrel_bench_embed_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / ".tessel");
    std::ofstream(dir / ".tessel" / "vault.yaml") << "tessel_vault: 1\nembed: {Topic: summary}\n";
    for (int i = 0; i < kEmbedNotes; ++i) {
      std::ofstream(dir / ("note" + std::to_string(i) + ".md"))
          << "---\ntype: Topic\nsummary: notes about topic " << i << " and its neighbours " << i % 97 << "\n---\n";
    }
    return dir;
  }()};
  return written.path;
}

// A cheap stand-in for a model: hashed bytes of the text, so that the figures are the build's, not a model's.
class HashingEmbedder final : public tessel::graph::embeddings::TextEmbedder {
 public:
  std::expected<void, std::string> load() override { return {}; }
  std::size_t dimension() const override { return kEmbedDimension; }
  std::expected<std::vector<std::vector<float>>, std::string> embed(std::span<const std::string> texts) override {
    std::vector<std::vector<float>> out;
    for (const std::string& text : texts) {
      std::vector<float> vector(kEmbedDimension, 0.0f);
      for (std::size_t i = 0; i < text.size(); ++i) vector[(text[i] * 31u + i) % kEmbedDimension] += 1.0f;
      out.push_back(std::move(vector));
    }
    embedded += texts.size();
    return out;
  }
  void release() override {}
  std::size_t embedded = 0;
};

void embed_targets(benchmark::State& state, bool embed, bool carry) {
  const VaultConfig options = vault_build_options(VaultDialect::obsidian);
  tessel::graph::engine::Graph previous;
  if (carry) {
    auto first = build_vault_graph(embed_vault(), options, kThreads);
    if (!first) return state.SkipWithError(first.error().c_str());
    HashingEmbedder model;
    run_embed_targets(*first, &model);
    previous = first->graph;
  }
  HashingEmbedder model;
  for (auto _ : state) {
    auto built = build_vault_graph(embed_vault(), options, kThreads);
    if (!built) return state.SkipWithError(built.error().c_str());
    if (carry) carry_over_embeddings(*built->graph, *previous);
    if (embed) run_embed_targets(*built, &model);
    benchmark::DoNotOptimize(built->graph.get());
  }
  state.counters["notes"] = kEmbedNotes;
  state.counters["texts_embedded_per_build"] = static_cast<double>(model.embedded) / static_cast<double>(state.iterations());
}

void BM_EmbedTargetsBuildOnly(benchmark::State& state) { embed_targets(state, false, false); }
void BM_EmbedTargetsFirstBuild(benchmark::State& state) { embed_targets(state, true, false); }
void BM_EmbedTargetsRebuildUnchanged(benchmark::State& state) { embed_targets(state, true, true); }

BENCHMARK(BM_EmbedTargetsBuildOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmbedTargetsFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmbedTargetsRebuildUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3);

// The generated vault is removed when the run ends.
struct RemoveGenerated {
  ~RemoveGenerated() {
    std::error_code ignored;
    fs::remove_all(fs::temp_directory_path() / ("vantrel_bench_vault_" + std::to_string(::getpid())), ignored);
  }
} remove_generated;

}  // namespace

BENCHMARK_MAIN();
