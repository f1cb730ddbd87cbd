// Builds the parse of one source tree as a build does (parse, deduplicate) and runs the route, decorator,
// function-reference and constant-reference stages over it; writes, tab-separated:
//   file        <path>
//   function    <file> <line> <nested: 0 | 1> <qualified name> <decorator texts joined with \x1f>
//   route       <route id> <framework> <method> <path> <file> <line>
//   handles     <route id> <function>
//   decorates   <decorator function> <decorated function> <decorator text>
//   refers_fn   <caller> <callee> <line>
//   references  <function> <constant> <line>
// Texts are escaped ("\\" for a backslash, "\n" and "\t" for line feeds and tabs) so that every record stays
// on one line. tests/python/test_resolution_second_vs_ast.py compares them with what Python's own `ast` reads.
#include <filesystem>
#include <iostream>
#include <string_view>

#include "builder/assembly_edges/constant_references.hpp"
#include "builder/call_edges/call_target.hpp"
#include "builder/dedup_parse_result.hpp"
#include "builder/function_edges/function_edges.hpp"
#include "builder/parse_source_tree.hpp"
#include "builder/routes/web_routes.hpp"

using namespace vantrel::ingest;

namespace {

struct Escaped {
  std::string_view text;
};

std::ostream& operator<<(std::ostream& out, Escaped e) {
  for (const char c : e.text) {
    if (c == '\\') {
      out << "\\\\";
    } else if (c == '\n') {
      out << "\\n";
    } else if (c == '\t') {
      out << "\\t";
    } else {
      out << c;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: resolution_second_listing <root>\n";
    return 2;
  }
  const std::filesystem::path root = std::filesystem::absolute(argv[1]).lexically_normal();
  const std::filesystem::path roots[] = {root};
  ParseResult parse = parse_source_tree(roots, root, false, std::nullopt);
  dedup_parse_result(parse);

  std::ostream& out = std::cout;
  for (const ParsedFile& f : parse.files) out << "file\t" << f.path << '\n';
  for (const ParsedFunction& f : parse.functions) {
    out << "function\t" << f.file_path << '\t' << f.line_number << '\t' << (call_edges::has_nesting_depth(f) ? 1 : 0)
        << '\t' << f.qualified_name << '\t';
    for (std::size_t i = 0; i < f.decorators.size(); ++i) out << (i == 0 ? "" : "\x1f") << Escaped{f.decorators[i]};
    out << '\n';
  }
  const routes::WebRoutes web = routes::extract_web_routes(parse.files, parse.functions, parse.constants);
  for (const routes::RouteRecord& r : web.routes) {
    out << "route\t" << Escaped{r.route_id} << '\t' << r.framework << '\t' << r.method << '\t' << Escaped{r.path} << '\t' << r.file_path
        << '\t' << r.line_number << '\n';
  }
  for (const routes::RouteHandler& h : web.handlers) out << "handles\t" << Escaped{h.route_id} << '\t' << h.function_qname << '\n';
  for (const function_edges::DecoratorEdge& e : function_edges::resolve_decorators(parse.functions)) {
    out << "decorates\t" << e.decorator << '\t' << e.function << '\t' << Escaped{e.decorator_name} << '\n';
  }
  for (const function_edges::FunctionRefEdge& e : function_edges::resolve_function_references(parse.functions, parse.files)) {
    out << "refers_fn\t" << e.caller << '\t' << e.callee << '\t' << e.line << '\n';
  }
  for (const assembly_edges::ReferenceEdge& e :
       assembly_edges::resolve_constant_references(parse.functions, parse.constants)) {
    out << "references\t" << e.function << '\t' << e.constant << '\t' << e.line << '\n';
  }
  return out ? 0 : 1;
}
