#include "graph/engine/value_codec_set.hpp"

#include <utility>

#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/planner/codec_literals.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"

namespace tessel::graph::engine {

namespace {

namespace cypher = languages::cypher;

// The RETURN whose items give the statement's columns: the last top-level one (the first arm's for a set
// operation, whose arms return the same columns).
const cypher::ReturnClause* statement_return(const cypher::CypherQuery& query) {
  const cypher::ReturnClause* found = nullptr;
  for (const cypher::Clause& clause : query.clauses) {
    if (clause.as<cypher::UnionClause>() != nullptr) break;
    if (const auto* ret = clause.as<cypher::ReturnClause>()) found = ret;
  }
  return found;
}

}  // namespace

ValueCodecSet::ValueCodecSet(std::vector<NamedValueCodec> codecs) {
  for (NamedValueCodec& named : codecs) by_property_.insert_or_assign(std::move(named.property), std::move(named.codec));
}

const ValueCodec* ValueCodecSet::find(std::string_view property) const {
  const auto found = by_property_.find(std::string(property));
  return found == by_property_.end() ? nullptr : &found->second;
}

ValueCodecSet::CodedStatement ValueCodecSet::code(Engine& engine, const std::string& text) const {
  CodedStatement coded{text, {}};
  // The engine's kept parse, which the run of an unchanged text finds again; it is read here, never changed.
  const auto statement = engine.parsed(text);
  if (!statement) return coded;
  const cypher::CypherQuery& parsed = (*statement)->query;
  if (const cypher::ReturnClause* ret = statement_return(parsed)) {
    for (const cypher::ReturnItem& item : ret->items) {
      const auto* access = item.expression.as<cypher::expr::PropertyAccess>();
      coded.shown.push_back(access != nullptr ? find(access->property) : nullptr);
    }
  }
  const cypher::planner::LiteralEncoder encode = [this](std::string_view property, const datatypes::Value& value)
      -> std::optional<datatypes::Value> {
    const ValueCodec* codec = find(property);
    if (codec == nullptr || !value.is(datatypes::ValueKind::String)) return std::nullopt;
    return read_value_codec(*codec, value.as_string());
  };
  // Written again only when a literal is read, so every other statement runs (and fails) as the agent wrote it;
  // only then is the kept parse copied to be rewritten.
  if (!cypher::planner::reads_codec_literals(parsed.clauses, encode)) return coded;
  cypher::CypherQuery read = parsed;
  cypher::planner::encode_codec_literals(read.clauses, encode);
  if (!(read == parsed)) coded.text = cypher::format_query(read);
  return coded;
}

void ValueCodecSet::show(const CodedStatement& statement, QueryResult& result) {
  if (statement.shown.size() != result.columns.size()) return;
  for (std::size_t column = 0; column < statement.shown.size(); ++column) {
    const ValueCodec* codec = statement.shown[column];
    if (codec == nullptr) continue;
    for (auto& row : result.rows) {
      if (column >= row.size()) continue;
      if (auto written = apply_value_codec(*codec, row[column])) row[column] = std::move(*written);
    }
  }
}

}  // namespace tessel::graph::engine
