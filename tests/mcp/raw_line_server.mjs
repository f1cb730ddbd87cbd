// A raw line client of a server over standard input and output: every line the server writes is parsed and
// handed to the waiter; the line as written stays on each answer as the non-enumerable property `line`, for
// the values that JSON.parse would change.
import { spawn } from 'node:child_process';

export function rawServer(serverPath, args) {
  const child = spawn(serverPath, args, { stdio: ['pipe', 'pipe', 'ignore'] });
  const answers = [];
  let pending = '';
  let notify = null;
  child.stdout.on('data', (chunk) => {
    pending += chunk;
    let end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const line = pending.slice(0, end);
      answers.push(Object.defineProperty(JSON.parse(line), 'line', { value: line, enumerable: false }));
      pending = pending.slice(end + 1);
    }
    notify?.();
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return {
    child,
    exited,
    send(line) { child.stdin.write(line + '\n'); },
    async answers(count) {
      while (answers.length < count) await new Promise((resolve) => { notify = resolve; });
      return answers.splice(0, count);
    },
  };
}
