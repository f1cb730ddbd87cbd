"""Build the small web and AGC tree with `vantrel-cli build`, then ask `vantrel-cli query` what it holds.

The expected rows are read off tests/fixtures/web_agc by hand: the page's sections, heading and form with the
section that holds them; the functions of its inline script, on the page's own lines, and the call between
them; the style sheet's rule sets and custom property; and the AGC program's routines (those reached by TC
marked as routines), constants, calls, jumps, aliases, address constants and data references.
"""

import subprocess

import pytest

from conftest import CLI, REPO_ROOT
from test_c_cpp_java_build_then_query import build

FIXTURE = REPO_ROOT / "tests" / "fixtures" / "web_agc"


@pytest.fixture(scope="module")
def graph(tmp_path_factory):
    return build(FIXTURE, tmp_path_factory.mktemp("web_agc"))


def query(artifact, text):
    """The rows as the CSV lines the command line prints, header left out."""
    run = subprocess.run([str(CLI), "query", "-g", str(artifact), "--format", "csv", text], capture_output=True,
                         text=True, check=False)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()[1:]


CASES = {
    "files": (
        "MATCH (f:File) RETURN f.path, f.language ORDER BY f.path",
        ["LUMIN/MAIN.agc,agc", "LUMIN/SERVICE.agc,agc", "site/css/site.css,css", "site/index.html,html"],
    ),
    "elements": (
        "MATCH (e:Element) OPTIONAL MATCH (p:Element)-[:HAS_CHILD]->(e) "
        "RETURN e.kind, e.name, e.qualified_name, e.line_number, p.name ORDER BY e.line_number",
        ["section,intro,site/index.html:section:8:3:intro,8,",
         "heading,Welcome Home,site/index.html:h1:9:5:welcome-home,9,intro",
         "form,/search,site/index.html:form:10:5:search,10,intro"],
    ),
    "selectors": (
        "MATCH (s:Selector) RETURN s.name, s.qualified_name, s.line_number, s.end_line ORDER BY s.line_number",
        [":root,site/css/site.css:3:1:root,3,5",
         '".nav > li, .nav a:hover",site/css/site.css:7:1:nav-li-nav-a-hover,7,10',
         "#intro h1,site/css/site.css:13:3:intro-h1,13,13"],
    ),
    "functions": (
        "MATCH (f:Function) RETURN f.qualified_name, f.line_number, f.end_line, f.role_hint ORDER BY f.qualified_name",
        ["LUMIN.BLINK,3,4,routine", "LUMIN.DISPLAY,5,7,routine", "LUMIN.START,7,12,",
         "site/index.html:script_1.format,16,18,", "site/index.html:script_1.greet,13,15,"],
    ),
    "constants": (
        "MATCH (c:Constant) RETURN c.qualified_name, c.kind, c.value_preview ORDER BY c.qualified_name",
        ["LUMIN.ALARM,agc_equals_alias,LIMIT", "LUMIN.COUNT,agc_erase,", "LUMIN.HOOK,agc_cadr,BLINK",
         "LUMIN.LIMIT,agc_dec,12", "site/css/site.css:custom_property:--accent,css_custom_property,--accent: #0a6;"],
    ),
    "links": (
        "MATCH (a)-[r]->(b) WHERE type(r) IN ['CALLS', 'JUMPS_TO', 'BRANCHES_TO', 'ALIAS_OF', 'POINTS_TO', "
        "'REFERENCES'] RETURN type(r), a.qualified_name, b.qualified_name "
        "ORDER BY type(r), a.qualified_name, b.qualified_name",
        ["ALIAS_OF,LUMIN.ALARM,LUMIN.LIMIT",
         "CALLS,LUMIN.START,LUMIN.BLINK",
         "CALLS,LUMIN.START,LUMIN.DISPLAY",  # through BANKCALL, its address on the next line
         "CALLS,site/index.html:script_1.greet,site/index.html:script_1.format",
         "JUMPS_TO,LUMIN.START,LUMIN.START",
         "POINTS_TO,LUMIN.HOOK,LUMIN.BLINK",
         "REFERENCES,LUMIN.BLINK,LUMIN.COUNT",
         "REFERENCES,LUMIN.DISPLAY,LUMIN.COUNT",
         "REFERENCES,LUMIN.START,LUMIN.COUNT",
         "REFERENCES,LUMIN.START,LUMIN.LIMIT"],
    ),
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_built_graph_answers(graph, case):
    text, expected = CASES[case]
    assert query(graph, text) == expected
