/*
 * Turns text into term ids and keeps two views of it in step: each document's own terms, and per
 * term the postings of the slots that hold it. Indexing and removal change both views together
 * with the dictionary, the free ids and the total length; queries resolve words to ids first and
 * then score from the document's side. The body's methods take no lock, so whoever shares an index
 * must hold its lock around them. The free functions below work on whole index maps: they find an
 * index, count pending changes and take out the documents of entities that leave the graph.
 */
#include "graph/algorithms/text_index/text_index.hpp"

#include "hashing/flat_hash.hpp"
#include <absl/strings/string_view.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "graph/algorithms/text_index/bm25.hpp"
#include "graph/algorithms/text_index/text_analyzer.hpp"

namespace tessel::graph::algorithms::text_index {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

// The dictionary's hasher takes absl's view, which this abseil build keeps apart from the standard one.
absl::string_view key_of(std::string_view text) { return absl::string_view(text.data(), text.size()); }

// Up to 20 items the insertion sort keeps equal items in their order; `std::sort` beyond that does
// not promise it.
template <typename T, typename Less>
void small_first_sort(std::vector<T>& items, Less less) {
  if (items.size() <= 20) {
    for (std::size_t i = 1; i < items.size(); ++i)
      for (std::size_t j = i; j > 0 && less(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
    return;
  }
  std::sort(items.begin(), items.end(), less);
}

// Gives `list.end()` when no posting has the slot, so the result must be tested before it is
// erased.
std::vector<Posting>::iterator posting_of(std::vector<Posting>& list, std::uint32_t slot) {
  auto at = std::lower_bound(list.begin(), list.end(), slot, [](const Posting& p, std::uint32_t s) { return p.slot < s; });
  if (at != list.end() && at->slot == slot) return at;
  // Lists are kept sorted; the scan only guards against one that is not.
  return std::find_if(list.begin(), list.end(), [slot](const Posting& p) { return p.slot == slot; });
}

// The binary search needs the terms ascending by id. A result of 0 can only mean an absent term,
// because `analyze` counts each stored term at least once.
std::uint32_t frequency_in(const IndexedDocument& document, std::uint32_t term) {
  auto at = std::lower_bound(document.terms.begin(), document.terms.end(), term,
                             [](const auto& entry, std::uint32_t t) { return entry.first < t; });
  return at != document.terms.end() && at->first == term ? at->second : 0;
}

}  // namespace

// Tokens a, b, a on an empty body get the ids 0, 1, 0 and give the terms (0, 2), (1, 1) with
// length 3. A newly interned term has no postings yet: the caller must add them, as
// `index_document` does, or `validate` reports the term.
IndexedDocument TextIndexBody::analyze(std::string_view text) {
  hashing::FlatHashMap<std::uint32_t, std::uint32_t> counts;
  IndexedDocument out;
  TextAnalyzer analyzer(text);
  while (auto term = analyzer.next()) {
    ++out.length;
    const std::string_view word = term->view();
    std::uint32_t id = 0;
    if (auto found = term_dictionary.find(key_of(word)); found != term_dictionary.end()) {
      id = found->second;
    } else if (!free_ids.empty()) {
      // The id's posting list is already there and empty, since `remove_document` releases a term
      // only once its list is empty; only the name and the dictionary entry have to be set.
      id = free_ids.back();
      free_ids.pop_back();
      term_names[id] = std::make_shared<const std::string>(word);
      term_dictionary.emplace(std::string(word), id);
    } else {
      // Names and postings grow together, so that an id indexes both vectors.
      id = static_cast<std::uint32_t>(term_names.size());
      term_names.push_back(std::make_shared<const std::string>(word));
      postings.emplace_back();
      term_dictionary.emplace(std::string(word), id);
    }
    ++counts[id];
  }
  out.terms.assign(counts.begin(), counts.end());
  // The hash map yields its entries in no fixed order, while `frequency_in` searches by id.
  std::sort(out.terms.begin(), out.terms.end());
  return out;
}

void TextIndexBody::index_document(std::uint32_t slot, std::string_view text) {
  // Without this, a second text for the slot would add a second posting to each shared term and
  // leave the old length in `total_len`. It also runs before `analyze`, so ids it frees may come
  // back at once, possibly for other words.
  remove_document(slot);
  IndexedDocument document = analyze(text);
  for (const auto& [term, frequency] : document.terms) {
    // The reference is taken after `analyze` has finished, because interning may reallocate
    // `postings`.
    std::vector<Posting>& list = postings[term];
    // Inserting at the lower bound keeps the list ascending: slot 5 goes between 2 and 9.
    auto at = std::lower_bound(list.begin(), list.end(), slot, [](const Posting& p, std::uint32_t s) { return p.slot < s; });
    list.insert(at, Posting{slot, frequency});
  }
  total_len += document.length;
  documents.insert_or_assign(slot, std::move(document));
}

bool TextIndexBody::remove_document(std::uint32_t slot) {
  auto found = documents.find(slot);
  if (found == documents.end()) return false;
  // The terms are moved out first, since erasing the entry destroys them and the loop below still
  // needs them.
  const IndexedDocument document = std::move(found->second);
  documents.erase(found);
  total_len -= document.length;
  for (const auto& [term, frequency] : document.terms) {
    if (term >= postings.size()) continue;
    std::vector<Posting>& list = postings[term];
    if (auto at = posting_of(list, slot); at != list.end()) list.erase(at);
    if (list.empty()) release_term(term);
  }
  return true;
}

void TextIndexBody::release_term(std::uint32_t term) {
  // An id already released has no name, so a repeated call does nothing and the id cannot enter
  // `free_ids` twice.
  if (term >= term_names.size() || !term_names[term]) return;
  // The dictionary entry goes first, because its key is read through the name that the next line
  // drops.
  term_dictionary.erase(*term_names[term]);
  term_names[term].reset();
  free_ids.push_back(term);
}

// Checks from the documents to the postings, then from the postings back to the documents, and
// last the totals and the id space. The order matters, as later checks index and search by what
// earlier ones have established.
std::optional<std::string> TextIndexBody::validate() const {
  using std::to_string;
  // Documents in slot order, so that the first violation reported does not depend on hashing.
  std::vector<std::uint32_t> slots;
  slots.reserve(documents.size());
  for (const auto& [slot, document] : documents) slots.push_back(slot);
  std::sort(slots.begin(), slots.end());
  std::uint64_t lengths = 0;
  std::uint64_t document_terms = 0;
  for (const std::uint32_t s : slots) {
    const IndexedDocument& document = documents.at(s);
    std::uint64_t sum = 0;
    std::optional<std::uint32_t> previous;
    for (const auto& [t, f] : document.terms) {
      if (f == 0) return "doc " + to_string(s) + " keeps a zero-frequency term " + to_string(t);
      // The second pass relies on this order when `frequency_in` searches the same terms.
      if (previous && t <= *previous) return "doc " + to_string(s) + " terms are not strictly ascending";
      previous = t;
      if (t >= term_names.size() || !term_names[t]) return "doc " + to_string(s) + " references freed term id " + to_string(t);
      if (t >= postings.size()) return "doc " + to_string(s) + " term " + to_string(t) + " has no posting";
      const auto& list = postings[t];
      // A linear scan finds the posting in an unsorted list too, so that such a list is reported
      // below for its order and not as a missing posting.
      auto at = std::find_if(list.begin(), list.end(), [s](const Posting& p) { return p.slot == s; });
      if (at == list.end()) return "doc " + to_string(s) + " term " + to_string(t) + " has no posting";
      if (at->frequency != f)
        return "doc " + to_string(s) + " term " + to_string(t) + ": forward tf " + to_string(f) + " != posting tf " +
               to_string(at->frequency);
      sum += f;
    }
    if (sum != document.length)
      return "doc " + to_string(s) + " length " + to_string(document.length) + " != \u03a3tf " + to_string(sum);
    lengths += document.length;
    document_terms += document.terms.size();
  }
  if (total_len != lengths) return "total_len " + to_string(total_len) + " != \u03a3 doc lengths " + to_string(lengths);
  // Equal sizes let the loop below index `postings` with any id of `term_names`.
  if (term_names.size() != postings.size())
    return to_string(term_names.size()) + " term names but " + to_string(postings.size()) + " posting lists";
  std::uint64_t posting_count = 0;
  std::uint64_t named = 0;
  for (std::uint32_t i = 0; i < term_names.size(); ++i) {
    if (!term_names[i]) continue;
    ++named;
    const std::string& w = *term_names[i];
    const auto& list = postings[i];
    if (list.empty()) return "term '" + w + "' is interned with no postings";
    auto back = term_dictionary.find(w);
    if (back == term_dictionary.end() || back->second != i) return "term '" + w + "' does not resolve back to id " + to_string(i);
    std::optional<std::uint32_t> previous;
    for (const Posting& p : list) {
      if (previous && p.slot <= *previous) return "term '" + w + "' postings are not strictly ascending";
      previous = p.slot;
      auto document = documents.find(p.slot);
      if (document == documents.end()) return "term '" + w + "' keeps a posting for unindexed slot " + to_string(p.slot);
      if (frequency_in(document->second, i) != p.frequency)
        return "term '" + w + "' posting for slot " + to_string(p.slot) + " disagrees with the forward view";
    }
    posting_count += list.size();
  }
  // Postings of free ids count too: a free id that keeps postings is caught below, after this total.
  for (std::uint32_t i = 0; i < postings.size() && i < term_names.size(); ++i)
    if (!term_names[i]) posting_count += postings[i].size();
  // Catches postings that no document accounts for, such as those left under an id without a name.
  if (posting_count != document_terms)
    return "postings hold " + to_string(posting_count) + " entries, the forward view " + to_string(document_terms);
  for (const std::uint32_t f : free_ids) {
    if (f < term_names.size() && term_names[f]) return "term id " + to_string(f) + " is both live and free";
    if (f < postings.size() && !postings[f].empty()) return "freed term id " + to_string(f) + " still has postings";
    if (f >= term_names.size()) return "id space leak: free id " + to_string(f) + " lies past " + to_string(term_names.size()) + " slots";
  }
  // Each live name has been seen to resolve to its own id, so a difference here means dictionary
  // entries that belong to no live id.
  if (named != term_dictionary.size())
    return to_string(named) + " named ids but " + to_string(term_dictionary.size()) + " dictionary entries";
  // With 10 ids and 8 of them named, 2 must be free; if `free_ids` held only 1, the other id could
  // never be reused.
  if (named + free_ids.size() != term_names.size())
    return "id space leak: " + to_string(named) + " live + " + to_string(free_ids.size()) + " free != " +
           to_string(term_names.size()) + " slots";
  return std::nullopt;
}

// `avg_len` stays unset, so `document_score` takes the average from the body as it is when
// scoring. With 3 documents of which 1 holds the term, the idf is ln(2.5 / 1.5 + 1), about 0.98.
Bm25Query TextIndexBody::prepare_query(std::string_view query) const {
  Bm25Query out;
  const auto n = static_cast<double>(documents.size());
  hashing::FlatHashSet<std::uint32_t> taken;
  TextAnalyzer analyzer(query);
  while (auto term = analyzer.next()) {
    auto found = term_dictionary.find(key_of(term->view()));
    // A word repeated in the query counts once, at its first place; an unknown word is skipped
    // before it reaches the set.
    if (found == term_dictionary.end() || !taken.insert(found->second).second) continue;
    const auto df = static_cast<double>(found->second < postings.size() ? postings[found->second].size() : 0);
    out.terms.emplace_back(bm25_idf(n, df), found->second);
  }
  return out;
}

AdmittedDocuments TextIndexBody::admitted_documents(SlotAdmission admits) const {
  AdmittedDocuments out;
  for (const auto& [slot, document] : documents) {
    if (!admits(slot)) continue;
    ++out.count;
    out.total_length += document.length;
  }
  return out;
}

// `admitted` must come from the same body and the same `admits`. If it counted 1 document while 3
// postings were let through, the idf would be ln(-1.5 / 3.5 + 1), about -0.56, and matching the
// term would lower the score.
Bm25Query TextIndexBody::prepare_admitted_query(std::string_view query, const AdmittedDocuments& admitted,
                                                SlotAdmission admits) const {
  Bm25Query out;
  const auto n = static_cast<double>(admitted.count);
  out.admitted = admitted.count;
  // The test avoids 0 / 0. Three admitted documents with 12 tokens in all give an average of 4.
  out.avg_len = admitted.count == 0 ? 0.0 : static_cast<double>(admitted.total_length) / n;
  hashing::FlatHashSet<std::uint32_t> taken;
  TextAnalyzer analyzer(query);
  while (auto term = analyzer.next()) {
    auto found = term_dictionary.find(key_of(term->view()));
    if (found == term_dictionary.end() || !taken.insert(found->second).second) continue;
    if (found->second >= postings.size()) continue;
    std::uint64_t holding = 0;
    // Calls `admits` once per posting, so a frequent term costs as many calls as it has documents.
    for (const Posting& posting : postings[found->second]) holding += admits(posting.slot) ? 1 : 0;
    if (holding == 0) continue;
    out.terms.emplace_back(bm25_idf(n, static_cast<double>(holding)), found->second);
  }
  return out;
}

double TextIndexBody::document_score(std::uint32_t slot, const Bm25Query& query) const {
  if (documents.empty()) return 0;
  auto found = documents.find(slot);
  if (found == documents.end()) return 0;
  // A stored average, even 0, takes precedence over the body's own. It is what keeps a score over
  // admitted documents free of the lengths of the others.
  const double average =
      query.avg_len ? *query.avg_len : static_cast<double>(total_len) / static_cast<double>(documents.size());
  // Documents without tokens make the average 0 when there are no others; the negated test turns
  // away NaN as well.
  if (!(average > 0)) return 0;
  const IndexedDocument& document = found->second;
  double score = 0;
  for (const auto& [idf, term] : query.terms) {
    const auto f = static_cast<double>(frequency_in(document, term));
    if (f == 0) continue;
    score += bm25_term_weight(idf, f, document.length, average);
  }
  return score;
}

// Has to run after postings were appended out of order and before `index_document`, whose
// insertion point is right only in a sorted list.
void sort_postings(TextIndexBody& body) {
  for (auto& list : body.postings)
    small_first_sort(list, [](const Posting& a, const Posting& b) { return a.slot < b.slot; });
}

// Compares `column` with the key, not with the index's `text_column`. The pointer is borrowed: it
// lasts only while some holder keeps the index alive.
const TextIndex* find_text_index(const TextIndexMap& map, std::string_view type, std::string_view column) {
  auto found = map.find(embeddings::StoreKeyLess::Views{type, column});
  return found == map.end() ? nullptr : found->second.get();
}

namespace {

// One more pending change for every index of the type that reads `property` (every index of the type when
// none is named).
void count_pending_change(const TextIndexMap& map, std::string_view type, std::optional<std::string_view> property) {
  // Keys are ordered by type and then column, so the empty column leads to the type's first index
  // and the walk ends at the first key of another type.
  for (auto it = map.lower_bound(embeddings::StoreKeyLess::Views{type, {}}); it != map.end() && it->first.first == type;
       ++it) {
    // The counter is mutable and atomic, so it rises through the const index without the lock;
    // relaxed order is enough for a plain count.
    if (!property || it->second->text_column == *property)
      it->second->writes_since_build.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace

void note_node_property_write(const TextIndexes* indexes, std::string_view type, std::string_view property) {
  if (indexes != nullptr) count_pending_change(indexes->nodes, type, property);
}

void note_node_removed(const TextIndexes* indexes, std::string_view type) {
  // The removed node may have had text under any property, so no property is named and every index
  // of the type counts the removal.
  if (indexes != nullptr) count_pending_change(indexes->nodes, type, std::nullopt);
}

void note_relationship_property_write(const TextIndexes* indexes, std::string_view type, std::string_view property) {
  if (indexes != nullptr) count_pending_change(indexes->relationships, type, property);
}

void note_relationship_changed(const TextIndexes* indexes, std::string_view type) {
  if (indexes != nullptr) count_pending_change(indexes->relationships, type, std::nullopt);
}

namespace {

// Copies member by member, because the mutex and the atomics cannot be copied; a field added to
// `TextIndex` must be added here too. The shared lock keeps body and generation consistent, and
// the two copies share the immutable term names.
std::shared_ptr<TextIndex> copy_of(const TextIndex& index) {
  auto out = std::make_shared<TextIndex>();
  std::shared_lock held(index.lock);
  out->text_column = index.text_column;
  out->body = index.body;
  out->generation.store(index.generation.load(std::memory_order_acquire));
  out->skipped = index.skipped;
  out->auto_refresh_limit = index.auto_refresh_limit;
  out->built_node_count = index.built_node_count;
  out->writes_since_build.store(index.writes_since_build.load(std::memory_order_relaxed));
  return out;
}

}  // namespace

void forget_document(std::shared_ptr<const TextIndexes>& indexes, bool relationships, std::string_view type,
                     std::uint64_t slot) {
  if (!indexes || slot > UINT32_MAX) return;
  const auto key = static_cast<std::uint32_t>(slot);
  const auto holds = [&](const TextIndexMap::value_type& entry) {
    return entry.first.first == type && entry.second->body.documents.contains(key);
  };
  // This first pass only looks, so that a record shared with others is not copied when no index
  // holds the document.
  const TextIndexMap& current = relationships ? indexes->relationships : indexes->nodes;
  bool any = false;
  for (auto it = current.lower_bound(embeddings::StoreKeyLess::Views{type, {}});
       it != current.end() && it->first.first == type && !any; ++it)
    any = holds(*it);
  if (!any) return;
  // The record is copied whenever anyone else may hold it; the copy shares every index until one changes.
  std::shared_ptr<TextIndexes> next;
  if (indexes.use_count() == 1) {
    next = std::const_pointer_cast<TextIndexes>(indexes);
  } else {
    // Copying the record adds a holder to each index, so an index changed below is then copied as
    // well and the old record keeps its own.
    next = std::make_shared<TextIndexes>(*indexes);
    indexes = next;
  }
  // Taken from `next`, since after a copy `current` still refers to the record the other holders
  // see.
  TextIndexMap& map = relationships ? next->relationships : next->nodes;
  for (auto it = map.lower_bound(embeddings::StoreKeyLess::Views{type, {}}); it != map.end() && it->first.first == type;
       ++it) {
    if (!holds(*it)) continue;
    // Every index was made non-const and is only read through the map's const view; one held by this record
    // alone may change in place.
    std::shared_ptr<TextIndex> index = it->second.use_count() == 1 ? std::const_pointer_cast<TextIndex>(it->second)
                                                                   : copy_of(*it->second);
    {
      // Removal and the new generation share one exclusive lock, so no reader holding the lock
      // pairs the changed body with the old number and goes on using statistics prepared for it.
      std::unique_lock held(index->lock);
      index->body.remove_document(key);
      index->generation.fetch_add(1, std::memory_order_acq_rel);
    }
    it->second = std::move(index);
  }
}

// The list "a", null, "b" gives "a b", and "", "b" gives "b". An empty list or one of nulls gives
// an empty text, which is still a document and not the same as nothing.
std::optional<std::string> document_text(const Value& value) {
  if (value.is(ValueKind::String)) return value.as_string();
  if (!value.is(ValueKind::List)) return std::nullopt;
  std::string out;
  for (const Value& element : value.as_list()) {
    if (element.is_null()) continue;
    // A single element of another kind rejects the whole list, even after strings were joined.
    if (!element.is(ValueKind::String)) return std::nullopt;
    if (!out.empty()) out.push_back(' ');
    out += element.as_string();
  }
  return out;
}

}  // namespace tessel::graph::algorithms::text_index
