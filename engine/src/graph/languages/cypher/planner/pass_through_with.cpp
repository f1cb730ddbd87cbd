/*
 * Deletes each WITH that merely hands variables on, provided no name it hides is mentioned later.
 * foldable_at collects the names bound before the WITH, renders all later steps as text and
 * searches that text for the names the WITH leaves out. Deleting such a WITH makes those names
 * visible again, which is harmless only while nothing after it refers to them.
 */
#include "graph/languages/cypher/planner/pass_through_with.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/planner/variables.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

bool is_pass_through(const ProjectionParts& with) {
  if (with.distinct || with.having != nullptr || with.items.empty()) return false;
  return std::all_of(with.items.begin(), with.items.end(), [](const ReturnItem& item) {
    const auto* variable = item.expression.as<expr::Variable>();
    return variable != nullptr && (!item.alias || *item.alias == variable->name);
  });
}

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `name` stands in `text` as a whole word.
bool mentions(const std::string& text, const std::string& name) {
  // A rejected hit moves the search on by one character, since a whole word may still follow: for
  // a in "ab + a", the hit at 0 is followed by b and fails, the one at 5 ends the text and counts.
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const bool starts = at == 0 || !is_identifier_char(text[at - 1]);
    const std::size_t end = at + name.size();
    if (starts && (end == text.size() || !is_identifier_char(text[end]))) return true;
  }
  return false;
}

bool foldable_at(const std::vector<PlanStep>& clauses, std::size_t i) {
  const KeptProjection with = clauses[i].kept_with();
  if (!with || clauses[i].group_limit || !is_pass_through(*with)) return false;
  // An ORDER BY, SKIP or LIMIT standing directly after the WITH belongs to it, so the WITH is then
  // more than a change of names.
  if (i + 1 < clauses.size()) {
    const PlanStep& next = clauses[i + 1];
    if (next.keeps<OrderByClause>() || next.keeps<SkipClause>() || next.keeps<LimitClause>()) return false;
  }
  if (!clauses.empty() && clauses.back().as<CallClause>()) return false;
  std::set<std::string> bound;
  for (std::size_t j = 0; j < i; ++j) {
    // After a clause whose names are not all known, a hidden name could escape the count: the WITH stays.
    if (!binds_known_variables(clauses[j])) return false;
    clause_bound_variables(clauses[j], bound);
  }
  std::set<std::string> passed;
  // The cast cannot give null here: is_pass_through has accepted only items that are variables.
  for (const ReturnItem& item : with->items) passed.insert(item.expression.as<expr::Variable>()->name);
  // A fused step has no Cypher form; its structural rendering names the variables it reads.
  CypherQuery later;
  std::string fused_text;
  for (std::size_t j = i + 1; j < clauses.size(); ++j) {
    if (std::optional<Clause> clause = clause_standing_for(clauses[j])) later.clauses.push_back(std::move(*clause));
    else fused_text += ' ' + render_step(clauses[j]);
  }
  const std::string text = format_query(later) + fused_text;
  // After MATCH has bound n and m, WITH n hides m: a later RETURN m keeps the WITH, while RETURN n
  // lets it go.
  return std::none_of(bound.begin(), bound.end(),
                      [&](const std::string& name) { return !passed.contains(name) && mentions(text, name); });
}

}  // namespace

void fold_pass_through_with(Plan& query, const PassContext&) {
  auto& clauses = query.steps;
  // After an erase, i already points at the following step, so it is not advanced; two such WITHs
  // in a row are both examined.
  for (std::size_t i = 0; i < clauses.size();) {
    if (foldable_at(clauses, i)) {
      clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}

}  // namespace tessel::graph::languages::cypher::planner
