/*
 * One recursive reader decides which expressions have a value without any row, and `read_members`
 * applies it to both forms of IN. The same walk serves two callers: with a null `out` it only
 * counts, with a vector it also fills in the members. Because count and members come from one
 * traversal, they accept exactly the same predicates.
 */
#include "graph/languages/cypher/planner/fixed_membership.hpp"

#include <cstdint>
#include <limits>
#include <utility>

namespace tessel::graph::languages::cypher::planner {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

// Whether the member has a value that needs no evaluation (a literal's, or a supplied parameter's as
// `constant_value_of` reads it); with `out`, that value is written there.
bool read_fixed(const Expression& e, const param::QueryParams& params, Value* out) {
  if (const auto* literal = e.as<expr::Literal>()) {
    if (out != nullptr) *out = literal->value;
    return true;
  }
  if (const auto* parameter = e.as<expr::Parameter>()) {
    // A parameter that was not supplied makes the member not fixed rather than null, and that one
    // member makes the whole IN not fixed.
    const auto it = params.find(parameter->name);
    if (it == params.end()) return false;
    if (out != nullptr) *out = it->second;
    return true;
  }
  if (const auto* negate = e.as<expr::Negate>()) {
    // Only a negated literal counts: `-$p` and a double negation such as `-(-1)` are not fixed.
    const auto* literal = negate->operand->as<expr::Literal>();
    if (literal == nullptr) return false;
    const Value& v = literal->value;
    // The smallest int64 has no positive counterpart, so negating it would overflow; it is
    // reported as not fixed instead.
    if (v.is(ValueKind::Int64) && v.as_int64() != std::numeric_limits<std::int64_t>::min()) {
      if (out != nullptr) *out = Value::int64(-v.as_int64());
      return true;
    }
    if (v.is(ValueKind::Float64)) {
      if (out != nullptr) *out = Value::float64(-v.as_float64());
      return true;
    }
    return false;
  }
  if (const auto* list = e.as<expr::ListLiteral>()) {
    Value::List items;
    // Sized up front so that each nested read has a slot to write to; a counting call allocates
    // nothing here.
    if (out != nullptr) items.resize(list->items.size());
    for (std::size_t i = 0; i < list->items.size(); ++i)
      if (!read_fixed(list->items[i], params, out != nullptr ? &items[i] : nullptr)) return false;
    if (out != nullptr) *out = Value::list(std::move(items));
    return true;
  }
  return false;
}

// The member count of such an IN; with `out`, its members are written there.
std::optional<std::size_t> read_members(const Predicate& p, const param::QueryParams& params,
                                        std::vector<Value>* out) {
  if (const auto* in = p.as<pred::In>()) {
    if (out != nullptr) out->resize(in->list.size());
    // Duplicates are kept, so `x IN [1, 1]` counts 2. A failure part way leaves `out` partly
    // filled, so its content is valid only when a count is returned.
    for (std::size_t i = 0; i < in->list.size(); ++i)
      if (!read_fixed(in->list[i], params, out != nullptr ? &(*out)[i] : nullptr)) return std::nullopt;
    return in->list.size();
  }
  if (const auto* in = p.as<pred::InExpression>()) {
    // Only a parameter that holds a list: any other value keeps the evaluation's own reading and error.
    const auto* parameter = in->list_expr->as<expr::Parameter>();
    if (parameter == nullptr) return std::nullopt;
    const auto it = params.find(parameter->name);
    if (it == params.end() || !it->second.is(ValueKind::List)) return std::nullopt;
    if (out != nullptr) *out = it->second.as_list();
    return it->second.as_list().size();
  }
  return std::nullopt;
}

}  // namespace

const Expression* membership_needle(const Predicate& p) {
  if (const auto* in = p.as<pred::In>()) return &*in->expr;
  if (const auto* in = p.as<pred::InExpression>()) return &*in->expr;
  return nullptr;
}

std::optional<std::size_t> fixed_member_count(const Predicate& p, const param::QueryParams& params) {
  return read_members(p, params, nullptr);
}

std::optional<FixedMembership> fixed_membership(const Predicate& p, const param::QueryParams& params) {
  FixedMembership out{membership_needle(p), {}};
  // The needle is null for a predicate that is no IN, but `read_members` declines those too, so a
  // returned result has its needle set.
  if (!read_members(p, params, &out.members)) return std::nullopt;
  return out;
}

}  // namespace tessel::graph::languages::cypher::planner
