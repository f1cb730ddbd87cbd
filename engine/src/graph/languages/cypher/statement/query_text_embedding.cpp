#include "graph/languages/cypher/statement/query_text_embedding.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <variant>

#include "graph/embeddings/vector_metric.hpp"
#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/parser/syntax_walk.hpp"

namespace tessel::graph::languages::cypher::statement {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

constexpr std::string_view kNoEmbedderText =
    "Embedding query text for text_score() or CALL db.node_embeddings.query / db.relationship_embeddings.query({text: "
    "...}) requires a registered embedding model. Pass embedder=model to vantrel._run_cli (Python) or register one "
    "with Engine::set_embedder or ExecuteOptions::embedder (C++ hosts), or pass the query as a vector.";

// The lower-case name of an embedding query procedure, or empty for any other call.
std::string embedding_query_name(const std::string& procedure_name) {
  std::string name = ascii_lowered(procedure_name);
  if (name.starts_with("tessel.")) name.erase(0, 7);
  return name == "db.node_embeddings.query" || name == "db.relationship_embeddings.query" ? name : std::string();
}

std::string register_text(QueryTextRequests& requests, const std::string& text) {
  for (const auto& [name, held] : requests.texts)
    if (held == text) return name;
  std::string name = "__ts_" + std::to_string(requests.texts.size());
  requests.texts.emplace_back(name, text);
  return name;
}

bool has_text_argument(const PropertyList& arguments) {
  return std::any_of(arguments.begin(), arguments.end(), [](const auto& entry) { return entry.first == "text"; });
}

// `arguments`: those the embedding query `procedure` runs with.
std::expected<void, std::string> rewrite_call(const std::string& procedure, PropertyList& arguments,
                                              const param::QueryParams& params, QueryTextRequests& requests) {
  auto text = std::find_if(arguments.begin(), arguments.end(), [](const auto& entry) { return entry.first == "text"; });
  if (text == arguments.end()) return {};
  const std::string prefix = "CALL " + procedure + ": ";
  const bool has_vector = std::any_of(arguments.begin(), arguments.end(),
                                      [](const auto& entry) { return entry.first == "vector"; });
  if (has_vector)
    return std::unexpected(prefix +
                           "'text' and 'vector' are mutually exclusive; pass the query as text to embed, or as a vector");
  std::string query_text;
  if (const auto* literal = text->second.as<expr::Literal>(); literal != nullptr && literal->value.is(ValueKind::String)) {
    query_text = literal->value.as_string();
  } else if (const auto* parameter = text->second.as<expr::Parameter>()) {
    const auto found = params.find(parameter->name);
    if (found == params.end()) return std::unexpected(prefix + "parameter $" + parameter->name + " not found");
    if (!found->second.is(ValueKind::String))
      return std::unexpected(prefix + "parameter $" + parameter->name +
                             " for 'text' must be a string; pass a query vector as 'vector'");
    query_text = found->second.as_string();
  } else {
    return std::unexpected(prefix +
                           "'text' must be a string literal or a $parameter; it is embedded once before execution, so "
                           "it cannot depend on a row");
  }
  text->first = "vector";
  text->second = Expression(expr::Parameter{register_text(requests, query_text)});
  return {};
}

// text_score(node, column, query [, metric] [, options]) becomes vector_score(node, '<column>_emb', vector):
// a query text is replaced by the hidden parameter that will carry its vector; a list (or a parameter holding
// one) is already a vector. The checks run in this order, so a wrong count is reported before a wrong column.
std::expected<void, std::string> rewrite_text_score(expr::FunctionCall& call, const param::QueryParams& params,
                                                    QueryTextRequests& requests) {
  if (call.args.size() < 3 || call.args.size() > 5)
    return std::unexpected(std::string(
        "text_score() requires 3 arguments: (node, text_column, query_text) with optional metric and final options map"));
  const auto* column = call.args[1].as<expr::Literal>();
  if (column == nullptr || !column->value.is(ValueKind::String))
    return std::unexpected(std::string("text_score(): second argument must be a string literal column name"));
  std::optional<std::string> query_text;
  const Expression& query = call.args[2];
  if (const auto* literal = query.as<expr::Literal>();
      literal != nullptr && (literal->value.is(ValueKind::String) || literal->value.is(ValueKind::List))) {
    if (literal->value.is(ValueKind::String)) query_text = literal->value.as_string();
  } else if (query.as<expr::ListLiteral>() != nullptr) {
  } else if (const auto* parameter = query.as<expr::Parameter>()) {
    const auto found = params.find(parameter->name);
    if (found == params.end()) return std::unexpected("text_score(): parameter $" + parameter->name + " not found");
    if (found->second.is(ValueKind::String)) {
      query_text = found->second.as_string();
    } else if (!found->second.is(ValueKind::List)) {
      return std::unexpected("text_score(): parameter $" + parameter->name + " must be a string or a list of numbers");
    }
  } else {
    return std::unexpected(
        std::string("text_score(): third argument must be a string literal, a list of numbers, or a $parameter"));
  }
  const std::string store = column->value.as_string() + "_emb";
  call.name = "vector_score";
  call.args[1] = Expression(expr::Literal{Value::string(store)});
  if (query_text) call.args[2] = Expression(expr::Parameter{register_text(requests, *query_text)});
  return {};
}

// Every expression of a statement a query text can stand in, clause by clause, through every form an expression
// holds: the records are walked by the shared walk (syntax_walk.hpp), and this class holds its hooks and walks
// the plan's steps. With `Rewrite`, each text_score call and embedding query call is rewritten; without, the walk
// only finds whether there is one.
template <bool Rewrite>
class RetrievalWalk {
 public:
  template <typename T>
  using Ref = std::conditional_t<Rewrite, T&, const T&>;

  RetrievalWalk(const param::QueryParams* params, QueryTextRequests* requests) : params_(params), requests_(requests) {}

  bool found() const { return found_; }
  const std::optional<std::string>& error() const { return error_; }
  bool stopped() const { return error_.has_value() || (!Rewrite && found_); }

  void steps(Ref<std::vector<PlanStep>> list) {
    for (auto& step : list) {
      if (stopped()) return;
      if (kept_record(step)) {
        // Walked above.
      } else if (const Clause* kept = step.clause()) {
        // A kept clause is rewritten in a copy, which the step then runs; the written one stays.
        if constexpr (Rewrite) {
          RetrievalWalk<false> probe(nullptr, nullptr);
          probe.records_.clause(*kept);
          if (probe.found()) {
            Clause embedded = copy_with_stack_guard(*kept);
            records_.clause(embedded);
            step.plan_embedded_clause(std::move(embedded));
          }
        } else {
          records_.clause(*kept);
        }
      } else {
        // A fused step: the kept alternatives are never met here.
        std::visit(
            [this](auto& x) {
              if constexpr (!is_kept_step_alternative<std::decay_t<decltype(x)>>) this->step(x);
            },
            step.v);
      }
      planned(step.planned_bodies);
    }
  }

  // A planned arm or body runs its planned steps, not its clauses as written, so those steps are what the texts
  // must be rewritten in. The planned steps are shared with the cached plan: a rewrite works on a copy.
  void planned(Ref<std::shared_ptr<const PlannedBodies>> bodies) {
    if (bodies == nullptr || stopped()) return;
    if constexpr (Rewrite) {
      auto copy = std::make_shared<PlannedBodies>(*bodies);
      for (PlannedBody& body : copy->bodies) steps(body.steps);
      bodies = std::move(copy);
    } else {
      for (const PlannedBody& body : bodies->bodies) steps(body.steps);
    }
  }

  // The hooks of the shared walk. A text_score call is rewritten whole: its arguments hold no other.
  bool enter_expression(Ref<Expression> e) {
    auto* call = std::get_if<expr::FunctionCall>(&e.v);
    if (call == nullptr || call->name != "text_score") return true;
    found_ = true;
    if constexpr (Rewrite) note(rewrite_text_score(*call, *params_, *requests_));
    return false;
  }

  void call(Ref<CallClause> x) { arguments(x.procedure_name, x.parameters); }

 private:
  // A call's arguments, those written or those its step runs with: an embedding query's text among them.
  void arguments(const std::string& procedure_name, Ref<PropertyList> arguments) {
    const std::string procedure = embedding_query_name(procedure_name);
    if (!procedure.empty() && has_text_argument(arguments)) {
      found_ = true;
      if constexpr (Rewrite) note(rewrite_call(procedure, arguments, *params_, *requests_));
    }
  }

  void note(std::expected<void, std::string> outcome) {
    if (!outcome) error_ = std::move(outcome.error());
  }

  // A step that is the plan's record of a MATCH, RETURN, WITH, WHERE, ORDER BY, UNWIND, CALL, ...: its parts are
  // rewritten in a copy, which the step then runs; the parts it shares stay. False for any other step.
  bool kept_record(Ref<PlanStep> step) {
    if (const KeptCallSubquery kept = step.kept_call_subquery()) {
      // The body as written, which runs where the planner left it, is rewritten in a copy of the clause the step
      // stands for, which then becomes the step's record; the planned steps are walked with the step's bodies.
      if constexpr (Rewrite) {
        RetrievalWalk<false> probe(nullptr, nullptr);
        probe.records_.nested(kept->body);
        if (!probe.found()) return true;
        Clause embedded = *clause_standing_for(step);
        records_.clause(embedded);
        step.plan_embedded_clause(std::move(embedded));
      } else {
        records_.nested(kept->body);
      }
      return true;
    }
    if (const KeptCall kept = step.kept_call()) {
      const CallParts call = *kept;
      if constexpr (Rewrite) {
        RetrievalWalk<false> probe(nullptr, nullptr);
        probe.call_arguments(call.procedure_name, call.arguments);
        if (!probe.found()) return true;
        // The arguments the call runs with, written or planned, are rewritten in a copy the call then runs with.
        PropertyList planned = copy_with_stack_guard(call.arguments);
        call_arguments(call.procedure_name, planned);
        step.plan_call_arguments(std::move(planned));
      } else {
        call_arguments(call.procedure_name, call.arguments);
      }
      return true;
    }
    if (const KeptMatch kept = step.kept_match()) {
      if constexpr (Rewrite) {
        if (!probe_finds(*kept)) return true;
        StepMatch planned = step.planned_match();
        match(planned);
        step.plan_match(std::move(planned));
      } else {
        parts(*kept);
      }
      return true;
    }
    if (const KeptProjection kept = step.kept_projection()) {
      if constexpr (Rewrite) {
        if (!probe_finds(*kept)) return true;
        StepProjection planned = step.planned_projection();
        projection(planned);
        step.plan_projection(std::move(planned));
      } else {
        parts(*kept);
      }
      return true;
    }
    if (const Predicate* kept = step.kept_condition()) {
      if constexpr (Rewrite) {
        RetrievalWalk<false> probe(nullptr, nullptr);
        probe.records_.predicate(*kept);
        if (!probe.found()) return true;
        Predicate planned = copy_with_stack_guard(*kept);
        records_.predicate(planned);
        step.plan_condition(std::move(planned));
      } else {
        records_.predicate(*kept);
      }
      return true;
    }
    if (step.kept_order() || step.kept_skip() != nullptr || step.kept_limit() != nullptr || step.kept_unwind()) {
      if constexpr (Rewrite) {
        RetrievalWalk<false> probe(nullptr, nullptr);
        probe.kept_expressions(step);
        if (!probe.found()) return true;
        // Rewritten in the clause the step stands for, which then becomes the step's record.
        Clause embedded = *clause_standing_for(step);
        records_.clause(embedded);
        step.plan_embedded_clause(std::move(embedded));
      } else {
        kept_expressions(step);
      }
      return true;
    }
    return false;
  }

  // The items a kept ORDER BY sorts by, the count of a kept SKIP or LIMIT, or the list a kept UNWIND unwinds.
  void kept_expressions(const PlanStep& step) {
    if (const KeptOrder order = step.kept_order()) records_.order(order->items);
    else if (const Expression* count = step.kept_skip()) records_.expression(*count);
    else if (const Expression* count = step.kept_limit()) records_.expression(*count);
    else if (const KeptUnwind unwind = step.kept_unwind()) records_.expression(unwind->expression);
  }

  // The arguments of a kept CALL: an embedding query's text, and every expression among them.
  void call_arguments(const std::string& procedure_name, Ref<PropertyList> arguments) {
    this->arguments(procedure_name, arguments);
    records_.properties(arguments);
  }

  template <typename Parts>
  static bool probe_finds(const Parts& kept) {
    RetrievalWalk<false> probe(nullptr, nullptr);
    probe.parts(kept);
    return probe.found();
  }

  void parts(const MatchParts& x) {
    records_.patterns(x.patterns);
    if (x.where != nullptr) records_.predicate(*x.where);
  }

  void parts(const ProjectionParts& x) {
    for (const ReturnItem& item : x.items) records_.expression(item.expression);
    if (x.having != nullptr) records_.predicate(*x.having);
  }

  void match(Ref<StepMatch> x) {
    records_.patterns(x.patterns);
    if (x.condition) records_.predicate(*x.condition);
  }

  void projection(Ref<StepProjection> x) {
    for (auto& item : x.items) records_.expression(item.expression);
    if (x.condition) records_.predicate(*x.condition);
  }

  // A fused step keeps the patterns, conditions and expressions of the run it stands for: a text in them is
  // rewritten as in the clauses, since the fused operator evaluates them.
  template <typename Fused>
  void step(Fused& x) {
    if constexpr (requires { x.match; }) match(*x.match);
    if constexpr (requires { x.where_predicate; }) {
      if (x.where_predicate) records_.predicate(**x.where_predicate);
    }
    if constexpr (requires { x.projection; }) projection(*x.projection);
    if constexpr (requires { x.sort_keys; }) {
      for (auto& key : x.sort_keys) records_.expression(*key.expression);
    }
    if constexpr (requires { x.score_call; }) records_.expression(*x.score_call);
    if constexpr (requires { x.remainder; }) {
      if (x.remainder) records_.predicate(**x.remainder);
    }
    if constexpr (requires { x.group.key; }) records_.expression(*x.group.key);
    if constexpr (requires { x.group->key; }) {
      if (x.group) records_.expression(*x.group->key);
    }
    if constexpr (requires { x.join.instant; }) {
      match(*x.join.match);
      records_.predicate(*x.join.condition);
      records_.expression(*x.join.instant);
      if (x.join.residual) records_.predicate(**x.join.residual);
    }
  }

  template <bool>
  friend class RetrievalWalk;

  const param::QueryParams* params_;
  QueryTextRequests* requests_;
  bool found_ = false;
  std::optional<std::string> error_;
  SyntaxWalk<RetrievalWalk, Rewrite> records_{*this};
};

error::EngineError execution_error(std::string message) {
  return error::EngineError(error::variant::CypherExecution{std::move(message), std::nullopt});
}

}  // namespace

bool has_query_texts(const Plan& query) {
  RetrievalWalk<false> walk(nullptr, nullptr);
  walk.steps(query.steps);
  return walk.found();
}

std::expected<QueryTextRequests, std::string> prepare_query_texts(Plan& query, const param::QueryParams& params) {
  QueryTextRequests requests;
  RetrievalWalk<true> walk(&params, &requests);
  walk.steps(query.steps);
  if (walk.error()) return std::unexpected(*walk.error());
  return requests;
}

std::expected<void, error::EngineError> embed_query_texts(embeddings::EmbedderHolder* holder,
                                                         const QueryTextRequests& requests,
                                                         param::QueryParams& params) {
  if (requests.texts.empty()) return {};
  auto embedder = holder != nullptr ? holder->get() : std::shared_ptr<embeddings::TextEmbedder>();
  if (!embedder) return std::unexpected(execution_error(std::move(embedder.error())));
  if (*embedder == nullptr) return std::unexpected(execution_error(std::string(kNoEmbedderText)));
  embeddings::TextEmbedder& model = **embedder;
  if (auto loaded = model.load(); !loaded) return std::unexpected(execution_error(std::move(loaded.error())));
  std::vector<std::string> texts;
  texts.reserve(requests.texts.size());
  for (const auto& [name, text] : requests.texts) texts.push_back(text);
  auto vectors = model.embed(texts);
  const std::size_t dimension = model.dimension();
  model.release();
  if (!vectors) return std::unexpected(execution_error(std::move(vectors.error())));
  if (vectors->size() != texts.size())
    return std::unexpected(execution_error("text_score: model.embed() returned " + std::to_string(vectors->size()) +
                                           " vectors for " + std::to_string(texts.size()) + " texts"));
  for (const std::vector<float>& vector : *vectors) {
    if (vector.size() != dimension)
      return std::unexpected(execution_error("text_score: model returned a vector of dimension " +
                                             std::to_string(vector.size()) + " (expected " + std::to_string(dimension) +
                                             ")"));
    if (auto bad = embeddings::first_non_finite(vector))
      return std::unexpected(execution_error("text_score: model returned an invalid vector: " +
                                             embeddings::non_finite_coordinate_text(bad->first, bad->second)));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    Value::List components;
    components.reserve((*vectors)[i].size());
    for (const float component : (*vectors)[i]) components.push_back(Value::float64(component));
    params.insert_or_assign(requests.texts[i].first, Value::list(std::move(components)));
  }
  return {};
}

}  // namespace tessel::graph::languages::cypher::statement
