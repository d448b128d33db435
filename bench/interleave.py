"""Timing contenders in interleaved rounds.

Every round runs one batch of calls of each contender in turn (A, B, C, A, B, C, ...), so a
slow spell of a loaded machine falls on all of them alike; a contender's figure is its best
round (the least disturbed one), and every ratio is taken between figures of the same run.
A contender runs in this process (`Local`) or in a worker process (`Remote`, for a peer
release that cannot be imported beside another); a worker times its own calls, so the pipe's
cost is not part of the figure.
"""

from __future__ import annotations

import gc
import json
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Protocol


class Contender(Protocol):
    name: str

    def output(self) -> str:
        """One call's output, checked against the reference's before timing."""

    def run(self, calls: int) -> int:
        """Makes `calls` calls and returns their total time in ns."""


class Local:
    def __init__(self, name: str, call: Callable[[], object]):
        self.name = name
        self.call = call

    def output(self) -> str:
        return self.call()

    def run(self, calls: int) -> int:
        call = self.call
        gc.collect()
        start = time.perf_counter_ns()
        for _ in range(calls):
            call()
        return time.perf_counter_ns() - start


class Worker:
    """A bench/peer_worker.py process with one peer release on its path."""

    def __init__(self, peer_dir: Path):
        script = Path(__file__).with_name("peer_worker.py")
        self.process = subprocess.Popen([sys.executable, str(script), str(peer_dir)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.version = self.ask(op="hello")["version"]

    def ask(self, **message) -> dict:
        self.process.stdin.write(json.dumps(message) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError(f"peer worker exited (status {self.process.wait()})")
        reply = json.loads(line)
        if "error" in reply:
            raise RuntimeError(f"peer worker: {reply['error']}")
        return reply

    def close(self) -> None:
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=30)


class Remote:
    def __init__(self, name: str, worker: Worker, **case):
        self.name = name
        self.worker = worker
        self.case = worker.ask(op="prepare", **case)["case"]

    def output(self) -> str:
        return self.worker.ask(op="output", case=self.case)["text"]

    def run(self, calls: int) -> int:
        return self.worker.ask(op="run", case=self.case, calls=calls)["ns"]


@dataclass
class Result:
    name: str
    best_ns: float  # per call, in the best round
    median_ns: float  # per call, the median round
    rounds: int
    calls: int  # per round


def check_equal(name: str, expected: str, actual: str) -> None:
    if expected != actual:
        at = next((i for i, (a, b) in enumerate(zip(expected, actual)) if a != b),
                  min(len(expected), len(actual)))
        raise SystemExit(f"{name}: output differs from the reference's at character {at}:\n"
                         f"  reference: {expected[max(0, at - 40):at + 40]!r}\n"
                         f"  {name}: {actual[max(0, at - 40):at + 40]!r}")


def race(contenders: list[Contender], rounds: int, batch_s: float,
         budget_s: float) -> dict[str, Result]:
    """Times `contenders` in up to `rounds` interleaved rounds of about `batch_s` per batch,
    fewer (at least three) when a round costs more than `budget_s` / `rounds`."""
    calls: dict[str, int] = {}
    round_ns = 0
    for contender in contenders:
        contender.run(1)  # warm-up: caches, lazy imports, allocator pools
        once = max(contender.run(1), 1)
        n = max(1, int(batch_s * 1e9 / once))
        if n > 1:  # a second estimate over a batch, steadier than one call
            n = max(1, int(batch_s * 1e9 * n / max(contender.run(n), 1)))
        calls[contender.name] = n
        round_ns += once * n
    round_s = round_ns / 1e9
    rounds = max(3, min(rounds, int(budget_s / max(round_s, 1e-9))))
    samples: dict[str, list[float]] = {c.name: [] for c in contenders}
    for _ in range(rounds):
        for contender in contenders:
            n = calls[contender.name]
            samples[contender.name].append(contender.run(n) / n)
    return {name: Result(name, min(times), statistics.median(times), rounds, calls[name])
            for name, times in samples.items()}
