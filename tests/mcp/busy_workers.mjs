// Holds every worker of a server (`workers` of them) with tool calls that end only when cancelled, runs
// `whileBusy` (which must not need a worker), then cancels the calls through the SDK and checks that each call
// was given up, not answered. A control request queued behind the busy workers would wait for them and fail by
// the SDK's own timeout.
import assert from 'node:assert/strict';

// The transport's default number of workers.
export const WORKERS = 4;

export async function withBusyWorkers(client, call, whileBusy, workers = WORKERS) {
  const controllers = Array.from({ length: workers }, () => new AbortController());
  const calls = controllers.map((controller) => client.callTool(call, undefined,
    { signal: controller.signal, timeout: 600_000 }));
  const settled = [];
  calls.forEach((pending, i) => pending.then(() => settled.push(i), () => settled.push(i)));
  await whileBusy();
  assert.deepEqual(settled, [], 'a busy call ended before it was cancelled');
  for (const controller of controllers) controller.abort('no longer needed');
  const outcomes = await Promise.allSettled(calls);
  assert.deepEqual(outcomes.map((outcome) => outcome.status), controllers.map(() => 'rejected'));
}
