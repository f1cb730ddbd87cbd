// Reads Cypher statements from standard input and prints, for each, one line:
//   ok <TAB> <the statement written back as Cypher text>
//   error <TAB> <the error's display, line breaks written as \n>
// Statements are one a line, or, when the input holds a line that is only ";", separated by such lines.
// With --structural the ok line carries the structural rendering of the parsed statement instead.
// Empty statements (blank lines) are skipped. The exit status is 0 once every statement was handled.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/parser/statement.hpp"

namespace {

using namespace tessel::graph::languages::cypher;

std::string one_line(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    if (ch == '\n') out += "\\n";
    else if (ch == '\r') out += "\\r";
    else out += ch;
  }
  return out;
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

int main(int argc, char** argv) {
  const bool structural = argc > 1 && std::string_view(argv[1]) == "--structural";
  std::stringstream all;
  all << std::cin.rdbuf();
  std::vector<std::string> lines;
  std::string line;
  bool separated = false;
  while (std::getline(all, line)) {
    if (line == ";" || line == ";\r") separated = true;
    lines.push_back(line);
  }
  std::vector<std::string> statements;
  if (separated) {
    std::string current;
    for (const auto& l : lines) {
      if (l == ";" || l == ";\r") {
        statements.push_back(current);
        current.clear();
      } else {
        current += l;
        current += '\n';
      }
    }
    statements.push_back(current);
  } else {
    statements = lines;
  }
  for (const auto& statement : statements) {
    if (blank(statement)) continue;
    const auto parsed = parse_statement(statement);
    if (parsed) {
      std::cout << "ok\t" << (structural ? render_query(*parsed) : one_line(format_query(*parsed))) << '\n';
    } else {
      std::cout << "error\t" << one_line(parsed.error().message()) << '\n';
    }
  }
  return std::cout ? 0 : 1;
}
