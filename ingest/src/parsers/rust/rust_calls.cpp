#include "parsers/rust/rust_calls.hpp"

#include <algorithm>
#include <string>

#include "parsers/rust/rust_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::rust {
namespace {

std::uint32_t line_of(TSNode node) { return ts_node_start_point(node).row + 1; }

std::string_view after_last(std::string_view text, std::string_view separator) {
  const std::size_t at = text.rfind(separator);
  return at == std::string_view::npos ? text : text.substr(at + separator.size());
}

std::string dotted(std::string_view receiver, std::string_view name) {
  std::string target;
  target.reserve(receiver.size() + 1 + name.size());
  target.append(receiver).append(".").append(name);
  return target;
}

// The target of a path call: Self::f gives Owner.f (f outside an impl or trait), a::b::f gives b.f, a lone
// segment itself. A bare name cannot reach a method, so a call through Self keeps the type it names.
std::string scoped_target(std::string_view path, std::optional<std::string_view> owner) {
  std::vector<std::string_view> segments;
  for (std::size_t at = 0;;) {
    const std::size_t next = path.find("::", at);
    segments.push_back(path.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) break;
    at = next + 2;
  }
  if (segments.size() == 1) return std::string(segments.front());
  if (segments.front() == "Self") return owner ? dotted(*owner, segments.back()) : std::string(segments.back());
  return dotted(segments[segments.size() - 2], segments.back());
}

// The declared type of a field path rooted at self or at a local of stated type (`self.a.b`), each step
// through a field of a struct the file declares; empty when a step is unknown.
std::string field_path_type(TSNode path, std::string_view source, const RustCallScope& scope) {
  const RustSymbols& k = RustSymbols::get();
  if (scope.fields == nullptr) return {};
  std::vector<std::string_view> fields;
  TSNode base = path;
  while (is_kind(base, k.field_expression)) {
    const TSNode field = ts_node_child_by_field_id(base, k.field_field);
    if (ts_node_is_null(field)) return {};
    fields.push_back(node_text(field, source));
    base = ts_node_child_by_field_id(base, k.field_value);
    if (ts_node_is_null(base)) return {};
  }
  std::string_view type;
  if (is_kind(base, k.self) && scope.owner) {
    type = *scope.owner;
  } else if (is_kind(base, k.identifier) && scope.locals != nullptr) {
    type = scope.locals->find(node_text(base, source)).value_or(std::string_view());
  }
  for (auto it = fields.rbegin(); it != fields.rend() && !type.empty(); ++it) {
    type = scope.fields->find(type, *it).value_or(std::string_view());
  }
  return std::string(type);
}

// The stated type of a method call's receiver: the impl's type for self, a local's stated type, or the type
// a literal or constructor expression makes. Also marks a call through a local of unknown type.
void read_receiver(TSNode callee, std::string_view source, const RustCallScope& scope, CallSite& site) {
  const RustSymbols& k = RustSymbols::get();
  const TSNode value = ts_node_child_by_field_id(callee, k.field_value);
  if (ts_node_is_null(value)) return;
  if (is_kind(value, k.self)) {
    if (scope.owner) site.receiver_type = std::string(*scope.owner);
    return;
  }
  if (is_kind(value, k.identifier)) {
    if (scope.locals == nullptr) return;
    if (const auto type = scope.locals->find(node_text(value, source))) {
      if (type->empty()) {
        site.binding = CallBinding::local_value;
      } else {
        site.receiver_type = std::string(*type);
      }
    }
    return;
  }
  if (is_kind(value, k.field_expression)) {
    site.receiver_type = field_path_type(value, source, scope);
    return;
  }
  site.receiver_type = stated_value_type(value, source, scope.owner);
}

// The type a path call names before the function (`Foo::new`, `u32::from`, `Self::f`); empty for a module
// path or a lone name.
std::string path_qualifier_type(std::string_view path, const RustCallScope& scope) {
  const std::size_t at = path.rfind("::");
  if (at == std::string_view::npos) return {};
  const std::string_view qualifier = after_last(path.substr(0, at), "::");
  if (qualifier == "Self") return scope.owner ? std::string(*scope.owner) : std::string();
  return is_type_like_segment(qualifier) ? std::string(qualifier) : std::string();
}

std::string method_target(TSNode callee, std::string_view source, std::string_view method,
                          std::optional<std::string_view> owner) {
  const RustSymbols& k = RustSymbols::get();
  const TSNode value = ts_node_child_by_field_id(callee, k.field_value);
  if (ts_node_is_null(value)) return std::string(method);
  // A call's result is named by its function's last part and "()": the text of its arguments, string
  // literals with "::" or "." in them included, must not become the receiver.
  if (is_kind(value, k.call_expression)) {
    const TSNode function = ts_node_child_by_field_id(value, k.field_function);
    if (!ts_node_is_null(function)) {
      std::string receiver(after_last(after_last(node_text(function, source), "."), "::"));
      return dotted(receiver.append("()"), method);
    }
  }
  const std::string_view receiver = after_last(after_last(node_text(value, source), "."), "::");
  if (receiver == "self" || receiver == "Self" || receiver == "&self") {
    return owner ? dotted(*owner, method) : std::string(method);
  }
  return dotted(receiver, method);
}

bool is_macro_callee_kind(TSNode node) {
  const RustSymbols& k = RustSymbols::get();
  const TSSymbol kind = ts_node_symbol(node);
  return kind == k.scoped_identifier || kind == k.generic_function || kind == k.identifier;
}

}  // namespace

bool is_rust_constant_name(std::string_view text) {
  if (text.size() < 2) return false;
  bool letter = false;
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') {
      letter = true;
    } else if (!(c >= '0' && c <= '9') && c != '_') {
      return false;
    }
  }
  return letter;
}

void rust_call_target(TSNode callee, std::string_view source, std::uint32_t line, const RustCallScope& scope,
                      bool in_macro, std::vector<CallSite>& out) {
  const RustSymbols& k = RustSymbols::get();
  // A generic call (f::<T>()) names its function through its first path, method or name child.
  if (is_kind(callee, k.generic_function)) {
    TSNode inner{};
    for_each_child(callee, [&](TSNode child) {
      if (!is_kind(child, k.scoped_identifier) && !is_kind(child, k.field_expression) &&
          !is_kind(child, k.identifier)) {
        return true;
      }
      inner = child;
      return false;
    });
    if (ts_node_is_null(inner)) return;
    callee = inner;
  }
  const TSSymbol kind = ts_node_symbol(callee);
  if (kind == k.identifier) {
    CallSite site(std::string(node_text(callee, source)), line);
    if (scope.locals != nullptr && scope.locals->find(site.target)) {
      site.binding = CallBinding::local_value;
    } else if (!in_macro) {
      site.binding = CallBinding::module_scope;
    }
    out.push_back(std::move(site));
  } else if (kind == k.scoped_identifier) {
    const std::string_view path = node_text(callee, source);
    CallSite site(scoped_target(path, scope.owner), line);
    site.receiver_type = path_qualifier_type(path, scope);
    out.push_back(std::move(site));
  } else if (kind == k.field_expression) {
    TSNode field = ts_node_child_by_field_id(callee, k.field_field);
    if (ts_node_is_null(field)) field = first_child_of(callee, k.field_identifier);
    if (ts_node_is_null(field)) return;
    CallSite site(method_target(callee, source, node_text(field, source), scope.owner), line);
    read_receiver(callee, source, scope, site);
    out.push_back(std::move(site));
  }
}

void collect_macro_calls(TSNode token_tree, std::string_view source, const RustCallScope& scope,
                         std::vector<CallSite>& out) {
  const RustSymbols& k = RustSymbols::get();
  // One entry per token tree being read: the child before the current one when it may name a call. Token
  // trees nest without bound, so the walk keeps its own stack instead of recursing.
  std::vector<TSNode> candidate;
  walk_subtree(
      token_tree,
      [&](TSNode node) {
        if (!candidate.empty()) {
          TSNode& before = candidate.back();
          const bool is_tree = is_kind(node, k.token_tree);
          if (!ts_node_is_null(before) && is_tree && node_text(node, source).starts_with('(')) {
            rust_call_target(before, source, line_of(before), scope, true, out);
            before = TSNode{};
          } else {
            before = is_macro_callee_kind(node) ? node : TSNode{};
          }
          if (!is_tree) return false;
        }
        candidate.push_back(TSNode{});
        return true;
      },
      [&](TSNode) { candidate.pop_back(); });
}

void collect_rust_calls(TSNode node, std::string_view source, const RustCallScope& scope, std::vector<CallSite>& out) {
  const RustSymbols& k = RustSymbols::get();
  walk_subtree(node, [&](TSNode current) {
    const TSSymbol kind = ts_node_symbol(current);
    if (kind == k.function_item && !ts_node_eq(current, node)) return false;
    if (kind == k.macro_invocation) {
      for_each_child(current, [&](TSNode child) {
        if (is_kind(child, k.token_tree)) collect_macro_calls(child, source, scope, out);
      });
      return false;
    }
    if (kind == k.call_expression) {
      TSNode callee = ts_node_child_by_field_id(current, k.field_function);
      if (ts_node_is_null(callee)) callee = ts_node_child(current, 0);
      if (!ts_node_is_null(callee)) rust_call_target(callee, source, line_of(current), scope, false, out);
    }
    return true;
  });
}

void collect_rust_constant_refs(TSNode node, std::string_view source, std::vector<NameRef>& out) {
  const RustSymbols& k = RustSymbols::get();
  walk_subtree(node, [&](TSNode current) {
    const TSSymbol kind = ts_node_symbol(current);
    if (kind == k.function_item && !ts_node_eq(current, node)) return false;
    if (kind == k.scoped_identifier) {
      const std::string_view last = after_last(node_text(current, source), "::");
      if (is_rust_constant_name(last)) out.push_back({std::string(last), line_of(current)});
      return false;
    }
    if (kind == k.identifier) {
      const std::string_view text = node_text(current, source);
      if (is_rust_constant_name(text)) out.push_back({std::string(text), line_of(current)});
    }
    return true;
  });
}

void collect_rust_function_refs(TSNode node, std::string_view source, std::vector<FunctionRef>& out) {
  const RustSymbols& k = RustSymbols::get();
  const auto is_function_like = [](std::string_view name) {
    return name.size() > 1 && name.front() >= 'a' && name.front() <= 'z';
  };
  walk_subtree(node, [&](TSNode current) {
    const TSSymbol kind = ts_node_symbol(current);
    if (kind == k.function_item && !ts_node_eq(current, node)) return false;
    if (kind != k.call_expression) return true;
    const TSNode arguments = ts_node_child_by_field_id(current, k.field_arguments);
    if (ts_node_is_null(arguments)) return true;
    for_each_child(arguments, [&](TSNode argument) {
      // A function handed over with its type arguments (`clone_raw::<W>`) is still that function.
      if (is_kind(argument, k.generic_function)) {
        const TSNode named = ts_node_child_by_field_id(argument, k.field_function);
        if (!ts_node_is_null(named)) argument = named;
      }
      std::string_view name;
      if (is_kind(argument, k.identifier)) {
        name = node_text(argument, source);
      } else if (is_kind(argument, k.scoped_identifier)) {
        name = after_last(node_text(argument, source), "::");
      } else {
        return;
      }
      if (is_function_like(name)) out.push_back({std::string(name), line_of(argument)});
    });
    return true;
  });
}

}  // namespace vantrel::ingest::rust
