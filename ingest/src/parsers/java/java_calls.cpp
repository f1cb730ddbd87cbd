#include "parsers/java/java_calls.hpp"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "parsers/java/java_code_marks.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/text_marks.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::java {
namespace {

// The name a receiver is bound to when it is a plain name or a field of `this` (`items`, `this.items`); empty
// otherwise.
std::string_view receiver_name(const JavaSymbols& k, TSNode object, std::string_view source) {
  if (is_kind(object, k.identifier)) return node_text(object, source);
  if (!is_kind(object, k.field_access)) return {};
  const TSNode owner = ts_node_child_by_field_id(object, k.field_object);
  const TSNode field = ts_node_child_by_field_id(object, k.field_field);
  if (ts_node_is_null(owner) || ts_node_is_null(field) || std::string_view(ts_node_type(owner)) != "this" ||
      !is_kind(field, k.identifier)) {
    return {};
  }
  return node_text(field, source);
}

// Appends the site of one invocation; returns the receiver's name when it is bound to one (a local's or a
// field's type may be known).
std::string_view add_invocation(const JavaSymbols& k, TSNode call, std::string_view source,
                                std::vector<CallSite>& calls) {
  const TSNode name = ts_node_child_by_field_id(call, k.field_name);
  if (ts_node_is_null(name)) return {};
  const std::uint32_t line = ts_node_start_point(call).row + 1;
  const std::string_view method = node_text(name, source);
  const TSNode object = ts_node_child_by_field_id(call, k.field_object);
  if (ts_node_is_null(object)) {
    calls.emplace_back(std::string(method), line);
    return {};
  }
  std::string_view receiver = node_text(object, source);
  const std::string_view written = receiver;
  const std::size_t dot = receiver.rfind('.');
  if (dot != std::string_view::npos) receiver.remove_prefix(dot + 1);
  // `super.m()` is the base's method, never the caller's own override; `Outer.this.m()` is the outer class's.
  if (receiver == "super") {
    calls.emplace_back(std::string(method), line, CallBinding::base_member);
    return {};
  }
  if (receiver == "this") {
    std::string_view outer = dot == std::string_view::npos ? std::string_view() : written.substr(0, dot);
    if (const std::size_t inner = outer.rfind('.'); inner != std::string_view::npos) outer.remove_prefix(inner + 1);
    calls.emplace_back(std::string(method), line, CallBinding::unknown, std::string(outer));
    return {};
  }
  std::string target;
  target.reserve(receiver.size() + 1 + method.size());
  target.append(receiver).append(".").append(method);
  calls.emplace_back(std::move(target), line);
  return receiver_name(k, object, source);
}

// The class an explicit constructor call constructs: the enclosing class for `this(...)`, the superclass its
// declaration writes for `super(...)`; empty when none is written.
std::string_view constructed_explicitly(const JavaSymbols& k, TSNode call, std::string_view source) {
  const TSNode which = ts_node_child_by_field_id(call, k.field_constructor);
  if (ts_node_is_null(which)) return {};
  TSNode owner = ts_node_parent(call);
  while (!ts_node_is_null(owner) && !is_kind(owner, k.class_declaration) && !is_kind(owner, k.enum_declaration) &&
         !is_kind(owner, k.record_declaration)) {
    owner = ts_node_parent(owner);
  }
  if (ts_node_is_null(owner)) return {};
  if (std::string_view(ts_node_type(which)) == "this") {
    const TSNode name = ts_node_child_by_field_id(owner, k.field_name);
    return ts_node_is_null(name) ? std::string_view() : node_text(name, source);
  }
  const TSNode superclass = first_child_of(owner, k.superclass);
  if (ts_node_is_null(superclass) || ts_node_named_child_count(superclass) == 0) return {};
  return stated_type_name(k, ts_node_named_child(superclass, 0), source);
}

// The type an argument's text states: a literal's (`int`, `long`, `double`, `float`, `char`, `boolean`,
// `String`), the class a construction or a cast names; empty otherwise. A name's type is read apart, once the
// method's locals are known.
std::string_view stated_argument_type(const JavaSymbols& k, TSNode argument, std::string_view source) {
  const std::string_view kind = ts_node_type(argument);
  if (kind == "decimal_integer_literal" || kind == "hex_integer_literal" || kind == "octal_integer_literal" ||
      kind == "binary_integer_literal") {
    const std::string_view text = node_text(argument, source);
    return !text.empty() && (text.back() == 'L' || text.back() == 'l') ? "long" : "int";
  }
  if (kind == "decimal_floating_point_literal" || kind == "hex_floating_point_literal") {
    const std::string_view text = node_text(argument, source);
    return !text.empty() && (text.back() == 'F' || text.back() == 'f') ? "float" : "double";
  }
  if (kind == "string_literal" || kind == "text_block") return "String";
  if (kind == "character_literal") return "char";
  if (kind == "true" || kind == "false") return "boolean";
  if (kind == "object_creation_expression" || kind == "cast_expression") {
    return stated_type_name(k, ts_node_child_by_field_id(argument, k.field_type), source);
  }
  return {};
}

// Whether nothing below `node` is code: a type written without annotations (only an annotation's arguments
// are expressions in a type) or a string literal without interpolations. Such a subtree holds no call, binding,
// branch or made type, and the walk of a body passes over it.
bool holds_no_code(const JavaSymbols& k, TSNode node, TSSymbol kind, std::string_view source) {
  const bool type = k.is_type_kind(kind);
  if (!type && kind != k.string_literal) return false;
  // The bytes as written (node_text gives none for text that is not UTF-8, which may still hold the marker).
  const std::uint32_t start = ts_node_start_byte(node);
  const std::string_view written = source.substr(start, ts_node_end_byte(node) - start);
  return written.find(type ? "@" : "\\{") == std::string_view::npos;
}

// Whether the walk of a body has nothing to read below `node` (the node itself is read all the same). Below a
// node whose bytes hold no code mark (`first_java_code_mark`) lies no call, branch, made type or binding, but
// for what three holders hold without a mark of their own: the declarations (`int n = 0;`) of a labelled
// statement and of a switch group, a switch group's labels (branches) and the fields among an enum's members;
// the walk always goes below those. Every other holder of a declaration, a label or a parameter shows a mark:
// a block's "{", a loop's, a condition's or a parameter list's "(", a switch rule's "->". A tree with errors is
// walked whole, since its recovery may put nodes where the grammar puts none and supply tokens that take no
// bytes.
bool reads_nothing_below(const JavaSymbols& k, TSNode node, TSSymbol kind, TextMarks& marks) {
  if (ts_node_child_count(node) == 0 || ts_node_has_error(node)) return false;
  if (kind == k.labeled_statement || kind == k.switch_block_statement_group || kind == k.enum_body_declarations) {
    return false;
  }
  return !marks.any_within(ts_node_start_byte(node), ts_node_end_byte(node));
}

// Lists the types a walked subtree makes (collect_java_calls' `made_types`) as the walk enters and leaves nodes.
class MadeTypesList {
 public:
  MadeTypesList(const JavaSymbols& k, std::vector<TSNode>* made) : k_(k), made_(made) {}

  void enter(TSNode node, TSSymbol kind) {
    if (made_ == nullptr || !ts_node_is_null(inside_)) return;
    if (kind == k_.class_declaration || kind == k_.record_declaration || kind == k_.enum_declaration ||
        kind == k_.interface_declaration) {
      made_->push_back(node);
      inside_ = node;
    } else if (kind == k_.class_body) {
      // An anonymous class's body follows its construction's arguments; any other body belongs to no type
      // this walk names (a tree with errors may hold one), and nothing below it is listed either.
      if (!constructed_bodies_.empty() && ts_node_eq(constructed_bodies_.back(), node)) {
        constructed_bodies_.pop_back();
        made_->push_back(node);
      }
      inside_ = node;
    } else if (kind == k_.object_creation_expression) {
      const TSNode body = first_child_of(node, k_.class_body);
      if (!ts_node_is_null(body)) constructed_bodies_.push_back(body);
    }
  }

  void leave(TSNode node) {
    if (!ts_node_is_null(inside_) && ts_node_eq(inside_, node)) inside_ = TSNode{};
  }

 private:
  const JavaSymbols& k_;
  std::vector<TSNode>* made_;
  TSNode inside_{};                         // the outermost made type the walk is in, null outside every one
  std::vector<TSNode> constructed_bodies_;  // anonymous class bodies not reached yet, innermost last
};

// Where the walk of a call stands against the call's argument list: its one child of that kind (each form of a
// call or construction has one, its `arguments`), whose children one level further down are the arguments.
enum class ArgumentsPlace : std::uint8_t { ahead, inside, past };

// A call site whose arguments the walk reads as it passes them: the call's node, the site's index, how deep the
// call lies in the walk and where the walk stands against its argument list.
struct CallArguments {
  TSNode call;
  std::size_t site;
  std::size_t depth;
  ArgumentsPlace place;
};

// Counts `argument`, a named child of the argument list of the call at `site`, other than a comment: its stated
// type, or its name for the locals to type once they are all known.
void read_argument(const JavaSymbols& k, TSNode argument, TSSymbol kind, std::string_view source, CallSite& call,
                   std::size_t site,
                   std::vector<std::tuple<std::size_t, std::size_t, std::string_view>>& named_arguments) {
  std::vector<std::string>& types = call.argument_types;
  if (kind == k.identifier) named_arguments.emplace_back(site, types.size(), node_text(argument, source));
  types.emplace_back(stated_argument_type(k, argument, source));
  call.argument_count = static_cast<std::uint32_t>(types.size());
}

}  // namespace

void collect_java_calls(const JavaSymbols& k, TSNode node, std::string_view source, JavaLocalTypes& locals,
                        std::vector<CallSite>& calls, ComplexityCount* count, std::vector<TSNode>* made_types) {
  // (call index, receiver name, whether the receiver is a plain name): the receiver's type is read once every
  // local of the body is known.
  std::vector<std::tuple<std::size_t, std::string_view, bool>> named_receivers;
  // (call index, argument position, name) of the arguments written as a plain name, typed the same way.
  std::vector<std::tuple<std::size_t, std::size_t, std::string_view>> named_arguments;
  MadeTypesList made(k, made_types);
  TextMarks marks(source.substr(0, ts_node_end_byte(node)), first_java_code_mark);
  // The calls the walk is inside of, innermost last: their arguments are read as the walk reaches them.
  std::vector<CallArguments> open_calls;
  walk_subtree(node, [&](TSNode visited, const TreeCursor& cursor) -> Descent {
    const TSSymbol kind = ts_node_symbol(visited);
    const std::size_t depth = cursor.depth();
    if (!open_calls.empty()) {
      CallArguments& call = open_calls.back();
      if (call.place == ArgumentsPlace::inside && depth == call.depth + 2) {
        // The list's parentheses and commas hold nothing the walk reads.
        if (kind == k.open_parenthesis || kind == k.comma || kind == k.close_parenthesis) return Descent::none;
        if (ts_node_is_named(visited) && kind != k.line_comment && kind != k.block_comment) {
          read_argument(k, visited, kind, source, calls[call.site], call.site, named_arguments);
        }
      } else if (depth == call.depth + 1) {
        if (call.place == ArgumentsPlace::inside) {
          call.place = ArgumentsPlace::past;
        } else if (call.place == ArgumentsPlace::ahead && kind == k.argument_list) {
          call.place = ArgumentsPlace::inside;
          calls[call.site].argument_count = 0;
        }
      }
    }
    if ((kind == k.method_declaration || kind == k.constructor_declaration) && !ts_node_eq(visited, node)) {
      if (count != nullptr) count->enter(visited, kind, false);
      return Descent::none;
    }
    if (holds_no_code(k, visited, kind, source)) {
      if (count != nullptr) count->enter(visited, kind, false);
      return Descent::none;
    }
    const bool below = !reads_nothing_below(k, visited, kind, marks);
    if (count != nullptr) count->enter(visited, kind, below);
    made.enter(visited, kind);
    locals.add(k, visited, kind, source);
    const std::size_t before = calls.size();
    if (kind == k.method_invocation) {
      const std::string_view receiver = add_invocation(k, visited, source, calls);
      if (!receiver.empty()) {
        const TSNode object = ts_node_child_by_field_id(visited, k.field_object);
        named_receivers.emplace_back(calls.size() - 1, receiver, is_kind(object, k.identifier));
      }
    } else if (kind == k.object_creation_expression) {
      const TSNode type = ts_node_child_by_field_id(visited, k.field_type);
      if (!ts_node_is_null(type)) {
        // `new Box<>(x)` and `new Box<String>(x)` construct Box: the call names the class, not its arguments.
        std::string_view constructed = node_text(type, source);
        constructed = constructed.substr(0, constructed.find('<'));
        while (!constructed.empty() && (constructed.back() == ' ' || constructed.back() == '\t')) {
          constructed.remove_suffix(1);
        }
        // A class written with its package or outer class (`new other.Range()`) is that class: its name is the
        // receiver's type, before any class of the simple name the file imports.
        if (constructed.find('.') == std::string_view::npos) {
          calls.emplace_back(std::string(constructed), ts_node_start_point(visited).row + 1);
        } else {
          calls.emplace_back(std::string(constructed), ts_node_start_point(visited).row + 1, CallBinding::unknown,
                             std::string(constructed));
        }
      }
    } else if (kind == k.explicit_constructor_invocation) {
      // The constructed class is the receiver's type: a library superclass's constructor is no project one.
      const std::string_view constructed = constructed_explicitly(k, visited, source);
      if (!constructed.empty()) {
        calls.emplace_back(std::string(constructed), ts_node_start_point(visited).row + 1, CallBinding::unknown,
                           std::string(constructed));
      }
    }
    // A call the walk goes below reaches its list (a call's bytes hold the list's "(").
    if (calls.size() != before && below) {
      open_calls.push_back({visited, calls.size() - 1, depth, ArgumentsPlace::ahead});
    }
    if (!below) return Descent::none;
    // Nothing the walk reads lies in the tokens around a node's children: it steps onto none it can pass over.
    const TokenEnds ends = k.token_ends(kind);
    if (ends == TokenEnds::unknown || ts_node_has_error(visited)) return Descent::all_children;
    return ends == TokenEnds::bracketed ? Descent::inner_children : Descent::all_but_last;
  }, [&](TSNode visited) {
    if (count != nullptr) count->leave(visited);
    made.leave(visited);
    if (!open_calls.empty() && ts_node_eq(open_calls.back().call, visited)) open_calls.pop_back();
  });
  for (const auto& [index, receiver, plain] : named_receivers) {
    std::string_view type = locals.type_of(receiver);
    // A plain name written as a type that nothing in the method or its class binds is a type: `Math.max(a, b)`
    // calls a static method of Math, which reaches a project method only where a project type of that name
    // (or one it extends) defines it.
    if (type.empty() && plain && !locals.binds(receiver) && is_written_as_type_name(receiver)) type = receiver;
    calls[index].receiver_type = type;
  }
  for (const auto& [index, position, name] : named_arguments) {
    calls[index].argument_types[position] = std::string(locals.argument_type_of(name));
  }
  // A call that states no argument's type leaves the selection to its argument count.
  for (CallSite& call : calls) {
    if (std::all_of(call.argument_types.begin(), call.argument_types.end(),
                    [](const std::string& type) { return type.empty(); })) {
      call.argument_types.clear();
    }
  }
}

}  // namespace vantrel::ingest::java
