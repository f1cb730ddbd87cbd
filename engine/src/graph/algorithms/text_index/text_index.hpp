#pragma once

#include "hashing/flat_hash.hpp"
#include <absl/functional/function_ref.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/algorithms/text_index/admitted_documents.hpp"
#include "graph/embeddings/embedding_stores.hpp"

// The BM25 text index of one string property (its text column) of one node or relationship type: an inverted
// index whose documents are keyed by slot (a node index or a relationship's edge index).
namespace tessel::graph::algorithms::text_index {

// (slot, term frequency); a posting list is strictly ascending by slot.
struct Posting {
  std::uint32_t slot = 0;
  std::uint32_t frequency = 0;
};

// A document's terms as (term id, frequency), strictly ascending by id, and its length in tokens.
struct IndexedDocument {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> terms;
  std::uint32_t length = 0;
};

// The statistics of one query: idf per known term in the order the query first names it, and the average
// document length the score assumes (total length / N when absent).
struct Bm25Query {
  std::optional<double> avg_len;
  std::vector<std::pair<double, std::uint32_t>> terms;  // (idf, term id)
  std::optional<std::uint64_t> admitted;
};

// Whether the entity in a slot counts towards a query's statistics.
using SlotAdmission = absl::FunctionRef<bool(std::uint32_t slot)>;

// Invariants (`validate`): a document's length is the sum of its frequencies, none of which is 0; its term
// ids ascend and name live terms whose postings list it with that frequency, and every posting points back
// to such a document; `total_len` sums the lengths; a live id has postings and resolves back through the
// dictionary; a free id has no name and no postings; live plus free ids cover `term_names`.
struct TextIndexBody {
  std::vector<std::shared_ptr<const std::string>> term_names;  // null: a free id
  std::vector<std::vector<Posting>> postings;                  // as long as term_names
  std::vector<std::uint32_t> free_ids;                         // reused last in, first out
  hashing::FlatHashMap<std::string, std::uint32_t> term_dictionary;
  hashing::FlatHashMap<std::uint32_t, IndexedDocument> documents;
  std::uint64_t total_len = 0;

  // The terms of a text with their frequencies, ascending by id, and its token count; unknown tokens are
  // interned, taking the most recently freed id first.
  IndexedDocument analyze(std::string_view text);
  // Replaces the slot's document by the text's.
  void index_document(std::uint32_t slot, std::string_view text);
  // Whether the slot had a document; its postings go, and a term left without postings is released.
  bool remove_document(std::uint32_t slot);
  void release_term(std::uint32_t term);

  // The first broken invariant as its message, or nothing. Ids out of range are reported, never followed.
  std::optional<std::string> validate() const;
  // The statistics of a query over every document: idf = ln((N - df + 0.5) / (df + 0.5) + 1) for each
  // distinct known token; unknown tokens are dropped.
  Bm25Query prepare_query(std::string_view query) const;
  // The count and summed length of the documents `admits` lets through.
  AdmittedDocuments admitted_documents(SlotAdmission admits) const;
  // The statistics of a query over the admitted documents only: N' of `admitted`, the average length L' / N'
  // (0 when nothing is admitted, which makes every score 0), and per distinct known term the idf of the
  // postings `admits` lets through; a term no admitted document holds is left out.
  Bm25Query prepare_admitted_query(std::string_view query, const AdmittedDocuments& admitted,
                                   SlotAdmission admits) const;
  // BM25 with k1 1.2 and b 0.75; 0 for a slot without a document, an empty index or a non-positive average.
  double document_score(std::uint32_t slot, const Bm25Query& query) const;
};

// One index: the body behind its lock, the generation that every change of the body raises, and what its
// build recorded.
struct TextIndex {
  static constexpr std::uint64_t kDefaultAutoRefreshLimit = 1000;

  std::string text_column;  // the property the index reads
  mutable std::shared_mutex lock;
  TextIndexBody body;
  std::atomic<std::uint64_t> generation{0};
  std::uint64_t skipped = 0;
  std::uint64_t auto_refresh_limit = kDefaultAutoRefreshLimit;
  // The graph's node count at the build (its relationship count, for a relationship index); entities added
  // since are pending changes.
  std::uint64_t built_node_count = 0;
  // Writes since the build to the indexed property of a node of the type, and removals of such nodes: the
  // other pending changes. Counted through the shared index, so every copy of the graph that shares it (the
  // before-image of a statement too) counts them: an index is never taken for current when it may not be.
  mutable std::atomic<std::uint64_t> writes_since_build{0};
};

// (type, text column as the caller named it), ordered by type then column, bytewise, as the embedding stores are.
using TextIndexKey = embeddings::StoreKey;
using TextIndexMap = std::map<TextIndexKey, std::shared_ptr<const TextIndex>, embeddings::StoreKeyLess>;

// The graph's node and relationship text indexes. An index is never changed once installed: a build or a
// refresh installs a new one, so that a copy of this record is the before-image a failed statement restores.
struct TextIndexes {
  TextIndexMap nodes;
  TextIndexMap relationships;
};

const TextIndex* find_text_index(const TextIndexMap& map, std::string_view type, std::string_view column);

// The document text of a property value: a string unchanged; a list of strings and nulls joined, a blank
// before each string once the text is not empty, nulls skipped; nothing for anything else.
std::optional<std::string> document_text(const datatypes::Value& value);

// Counts a write to `property` of a node of `type` (or the removal of such a node, with no property) against
// every node index of the type that reads it.
void note_node_property_write(const TextIndexes* indexes, std::string_view type, std::string_view property);
void note_node_removed(const TextIndexes* indexes, std::string_view type);
// The same for relationships of `type` and the relationship indexes; a relationship removed, or its whole
// property list replaced, is a change to every index of its type.
void note_relationship_property_write(const TextIndexes* indexes, std::string_view type, std::string_view property);
void note_relationship_changed(const TextIndexes* indexes, std::string_view type);

// Takes an entity that leaves the graph (a relationship, or a node) out of every index of its type that holds
// its document, so that an entity later created in the same slot never scores the text of the one before it.
// A record or an index that another holder still sees (a copy of the graph, a statement's before-image) is
// copied first and the copy changed; a changed index moves to its next generation.
void forget_document(std::shared_ptr<const TextIndexes>& indexes, bool relationships, std::string_view type,
                     std::uint64_t slot);

// Sorts every posting list by slot once a build appended them (insertion sort up to 20 entries).
void sort_postings(TextIndexBody& body);

}  // namespace tessel::graph::algorithms::text_index
