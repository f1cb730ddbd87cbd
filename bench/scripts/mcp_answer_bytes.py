#!/usr/bin/python3
"""Bytes on the wire of the agent tasks of agent_tasks.py, answered by vantrel-mcp: the same projects, graphs and
calls, sent over stdio as JSON-RPC lines, and per task the sum of the bytes of each answer line the server wrote
(its line feed included), beside the bytes of the text blocks an agent reads. The total over every task of every
project closes the report.

With `--against OLD_PROGRAM` the same calls go to a second server program on the same graphs (the program before
a change), and each figure is printed for both with their ratio. Bytes depend on no timing but the few digits of
the elapsed times the answers state.

usage: mcp_answer_bytes.py [--build-dir build] [--scratch /tmp/agentbench] [--projects rust-tokio,go-go]
                           [--against PATH] [--json FILE]
"""

import argparse
import json
import pathlib
import subprocess
import sys

import agent_tasks


def answer_lines(command, cwd, calls):
    """Each call's answer line as the server wrote it (bytes), after the handshake."""
    process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)

    def send(message):
        process.stdin.write((json.dumps(message) + "\n").encode())
        process.stdin.flush()

    try:
        send({"jsonrpc": "2.0", "id": 0, "method": "initialize",
              "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                         "clientInfo": {"name": "answer-bytes", "version": "1"}}})
        process.stdout.readline()
        send({"jsonrpc": "2.0", "method": "notifications/initialized"})
        lines = []
        for number, call in enumerate(calls, start=1):
            send({"jsonrpc": "2.0", "id": number, "method": "tools/call", "params": call})
            line = process.stdout.readline()
            while json.loads(line).get("id") != number:  # a notification between the answers
                line = process.stdout.readline()
            lines.append(line)
        return lines
    finally:
        process.stdin.close()
        process.wait()


def measured(command, cwd, tasks):
    """Per task: the bytes of its answer lines, and of the text blocks in them."""
    order = [(task, call) for task, calls in tasks.items() for call in calls]
    lines = answer_lines(command, cwd, [call for _, call in order])
    figures = {}
    for (task, _), line in zip(order, lines):
        result = json.loads(line).get("result", {})
        text = sum(len(block.get("text", "").encode()) for block in result.get("content", []))
        wire, read = figures.get(task, (0, 0))
        figures[task] = (wire + len(line), read + text)
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--scratch", default="/tmp/agentbench")
    parser.add_argument("--projects", default="rust-tokio,go-go")
    parser.add_argument("--against")
    parser.add_argument("--json")
    args = parser.parse_args()
    build_dir = pathlib.Path(args.build_dir).resolve()
    scratch = pathlib.Path(args.scratch)
    scratch.mkdir(parents=True, exist_ok=True)
    if scratch.resolve().is_relative_to(agent_tasks.REPO):
        raise SystemExit("the scratch folder must lie outside the repository")
    report = []
    totals = [0, 0, 0]
    for name in args.projects.split(","):
        root = agent_tasks.prepare(name, agent_tasks.PROJECTS[name], scratch)
        if root is None:
            print(f"{name}: its sources are not on this machine (see agent_tasks.py)")
            continue
        project = agent_tasks.Project(name, agent_tasks.PROJECTS[name], root)
        _, command, cwd, tasks = agent_tasks.vantrel_server(build_dir, scratch, project, root)
        now = measured(command, cwd, tasks)
        before = measured([args.against, *command[1:]], cwd, tasks) if args.against else None
        print(f"\n{name}")
        for task, (wire, text) in now.items():
            row = {"project": name, "task": task, "wire_bytes": wire, "text_bytes": text}
            totals[0] += wire
            totals[1] += text
            line = f"  {task:23} {wire:>10} B wire {text:>10} B text"
            if before:
                row["against_wire_bytes"] = before[task][0]
                totals[2] += before[task][0]
                line += f"   against {before[task][0]:>10} B wire ({wire / before[task][0]:.3f}x)"
            report.append(row)
            print(line)
    summary = f"\ntotal {totals[0]} B wire, {totals[1]} B text"
    if args.against and totals[2]:
        summary += f"; against {totals[2]} B wire ({totals[0] / totals[2]:.3f}x)"
    print(summary)
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps(report, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
