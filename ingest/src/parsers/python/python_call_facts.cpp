#include "parsers/python/python_call_facts.hpp"

#include <algorithm>

#include "parsers/python/python_readers.hpp"
#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/node_text.hpp"

namespace vantrel::ingest::python {
namespace {

// The leftmost expression of an attribute, call or subscript chain (`a` of `a.b[0].c()`), and whether the
// chain up to it is made of attributes alone.
std::pair<TSNode, bool> chain_head(TSNode node) {
  const PythonSymbols& k = PythonSymbols::get();
  bool attributes_only = true;
  for (;;) {
    TSNode next{};
    const TSSymbol kind = ts_node_symbol(node);
    if (kind == k.attribute) {
      next = ts_node_child_by_field_id(node, k.field_object);
    } else if (kind == k.subscript) {
      next = ts_node_child_by_field_id(node, k.field_value);
    } else if (kind == k.call) {
      next = ts_node_child_by_field_id(node, k.field_function);
    }
    if (ts_node_is_null(next)) return {node, attributes_only};
    attributes_only = attributes_only && kind == k.attribute;
    node = next;
  }
}

bool is_super_call(TSNode node, std::string_view source) {
  const PythonSymbols& k = PythonSymbols::get();
  if (!is_kind(node, k.call)) return false;
  const TSNode function = ts_node_child_by_field_id(node, k.field_function);
  return !ts_node_is_null(function) && is_kind(function, k.identifier) && node_text(function, source) == "super";
}

std::string_view simple_name(std::string_view type) {
  const std::size_t dot = type.rfind('.');
  return dot == std::string_view::npos ? type : type.substr(dot + 1);
}

std::string dotted(std::string_view head, std::string_view name) {
  std::string target;
  target.reserve(head.size() + 1 + name.size());
  target.append(head).append(".").append(name);
  return target;
}

class CallReader {
 public:
  CallReader(std::string_view source, const PythonFunctionScope& scope, const PythonFileNames& file, InnerNames inner)
      : source_(source), scope_(scope), file_(file), inner_(inner) {}

  std::optional<CallSite> read(TSNode callee, std::uint32_t line) const {
    if (is_kind(callee, k_.identifier)) return plain_name(node_text(callee, source_), line);
    if (!is_kind(callee, k_.attribute)) return std::nullopt;
    const TSNode object = ts_node_child_by_field_id(callee, k_.field_object);
    const TSNode attribute = ts_node_child_by_field_id(callee, k_.field_attribute);
    if (ts_node_is_null(object) || ts_node_is_null(attribute)) return std::nullopt;
    const std::string_view name = node_text(attribute, source_);
    if (is_kind(object, k_.identifier)) return method_of_name(node_text(object, source_), name, line);
    return method_of_expression(object, name, line);
  }

 private:
  bool is_local(std::string_view name) const {
    return std::find(inner_.begin(), inner_.end(), name) != inner_.end() || scope_.is_local(name);
  }
  bool is_value(std::string_view name) const { return is_local(name) || file_.is_value(name); }
  // A name whose attribute is called: an enclosing function's name is one of its values too (a nested
  // function is called by its name, seldom through an attribute).
  bool is_value_head(std::string_view name) const { return is_value(name) || scope_.is_closure_name(name); }
  // Nothing in the file binds the name (no definition, import, value or enclosing function's name, and no
  // star import may): it is a built-in, or undefined.
  bool is_builtin(std::string_view name) const {
    return !is_local(name) && !file_.binds(name) && !scope_.is_closure_name(name) && !file_.has_star_import;
  }
  // The attribute of `self.<attribute>` in a method, or empty.
  std::string_view self_field(TSNode object) const {
    if (scope_.enclosing.name.empty() || !is_kind(object, k_.attribute)) return {};
    const TSNode head = ts_node_child_by_field_id(object, k_.field_object);
    const TSNode attribute = ts_node_child_by_field_id(object, k_.field_attribute);
    if (!is_kind(head, k_.identifier) || node_text(head, source_) != "self" || ts_node_is_null(attribute)) return {};
    return node_text(attribute, source_);
  }
  bool is_class(std::string_view name) const {
    return scope_.is_class(name) || (file_.is_class(name) && file_.binding_of(name) == nullptr);
  }

  CallSite plain_name(std::string_view name, std::uint32_t line) const {
    CallSite site(std::string(name), line);
    if (is_value(name)) {
      site.binding = CallBinding::local_value;
    } else if (is_class(name)) {
      site.binding = CallBinding::class_name;
    } else if (is_builtin(name)) {
      // A built-in function is no project function of another module, which the file would have to import.
      site.binding = CallBinding::local_value;
    } else {
      // A bare name is looked up in the enclosing functions, the module and the built-ins: never a method.
      site.binding = CallBinding::module_scope;
    }
    return site;
  }

  CallSite method_of_name(std::string_view head, std::string_view name, std::uint32_t line) const {
    CallSite site(dotted(head, name), line);
    // In a method, `self` and `cls` stand for the class even where the method rebinds them
    // (`self, other = _coerce(self, other)` keeps the type); elsewhere they are values of unknown type.
    if (is_receiver_name(head) && (!scope_.enclosing.name.empty() || !is_local(head))) {
      if (scope_.enclosing.name.empty()) {
        site.binding = CallBinding::local_value;
      } else {
        site.receiver_type = std::string(scope_.enclosing.name);
      }
    } else if (is_value_head(head)) {
      const std::string_view type = is_local(head) ? scope_.type_of(head) : std::string_view{};
      if (type.empty()) {
        site.binding = CallBinding::local_value;
      } else {
        site.receiver_type = std::string(type);
      }
    } else if (is_class(head) || is_builtin(head)) {
      // `Foo.create()` calls a method of the class itself; `dict.fromkeys()` one of a built-in type.
      site.receiver_type = std::string(head);
    }
    return site;
  }

  CallSite method_of_expression(TSNode object, std::string_view name, std::uint32_t line) const {
    std::string type;
    if (is_super_call(object, source_)) {
      type = std::string(scope_.enclosing.first_base);
    } else if (const std::string_view field = self_field(object); !field.empty()) {
      type = std::string(scope_.enclosing.type_of_field(field));
    } else {
      type = stated_value_type(object, source_, file_, scope_.classes);
    }
    if (!type.empty()) {
      CallSite site(dotted(simple_name(type), name), line);
      site.receiver_type = std::move(type);
      return site;
    }
    const auto [head, attributes_only] = chain_head(object);
    if (attributes_only && is_kind(head, k_.identifier)) {
      const std::string_view head_name = node_text(head, source_);
      const std::string_view chain = node_text(object, source_);
      const bool plain = std::all_of(chain.begin(), chain.end(), [](char c) {
        return c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               static_cast<unsigned char>(c) >= 0x80;
      });
      if (plain && !is_value_head(head_name) && !is_receiver_name(head_name)) return CallSite(dotted(chain, name), line);
    }
    CallSite site(std::string(name), line);
    site.binding = CallBinding::local_value;
    return site;
  }

  const PythonSymbols& k_ = PythonSymbols::get();
  std::string_view source_;
  const PythonFunctionScope& scope_;
  const PythonFileNames& file_;
  InnerNames inner_;
};

}  // namespace

std::optional<CallSite> describe_call(TSNode callee, std::uint32_t line, std::string_view source,
                                      const PythonFunctionScope& scope, const PythonFileNames& file, InnerNames inner) {
  return CallReader(source, scope, file, inner).read(callee, line);
}

}  // namespace vantrel::ingest::python
