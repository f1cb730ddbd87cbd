// A tool's answer ends with a note for every lazy skill aimed at the tool that the session has neither loaded
// (these clients never load one) nor been pointed at by an earlier answer: after a blank line in the answer's own
// text, or, for an answer with structured content, as a text block of its own after the answer.
import assert from 'node:assert/strict';

const NOTE = /^Skill "([^"\\]+)" applies to this tool and has not been loaded this session — call skill\("\1"\)\.$/;

// The skills a block of note lines names, in order; fails on any line that is not a well-formed note.
function notedSkills(lines) {
  return lines.map((line) => {
    const match = NOTE.exec(line);
    assert.ok(match, `not a skill note: ${JSON.stringify(line)}`);
    return match[1];
  });
}

// The answer's own text and the skills noted after it. `skills`, when given, is the exact list the answer must
// note (none for an empty list).
export function splitAnswer(result, skills) {
  for (const block of result.content) assert.equal(block.type, 'text');
  const whole = result.content[0].text;
  let body = whole;
  let noted = [];
  if (result.structuredContent !== undefined) {
    assert.ok(result.content.length <= 2, JSON.stringify(result.content));
    if (result.content.length === 2) noted = notedSkills(result.content[1].text.split('\n'));
  } else {
    assert.equal(result.content.length, 1);
    const lines = whole.split('\n');
    let first = lines.length;
    while (first > 0 && NOTE.test(lines[first - 1])) first -= 1;
    if (first < lines.length) {
      // The notes follow the answer after exactly one blank line.
      assert.ok(first >= 1 && lines[first - 1] === '', whole);
      noted = notedSkills(lines.slice(first));
      body = lines.slice(0, first - 1).join('\n');
      assert.equal(whole, `${body}\n\n${lines.slice(first).join('\n')}`);
    }
  }
  if (skills !== undefined) assert.deepEqual(noted, skills);
  return { body, noted };
}

// The lazy skills aimed at `cypher_query` on a code graph of a server that serves recipes: the code-graph
// documents, the program's code-review skill and the recipe document.
export const CYPHER_SKILLS = ['code_graph_analysis', 'code_graph_views', 'code_review', 'recipe_queries'];
