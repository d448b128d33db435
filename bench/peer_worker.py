"""A worker process for bench/compare.py: one minijinja release, imported from its own
directory (two releases of one package cannot be imported into one process).

    python bench/peer_worker.py DIR    # DIR holds the release (pip install --target DIR)

It reads one JSON request a line on stdin and answers one JSON line on stdout:
  {"op": "hello"}                                   -> {"version": "3.1.0"}
  {"op": "prepare", "workload", "mode", "validate"} -> {"case": id}   (see workloads.peer_call)
  {"op": "output", "case"}                          -> {"text": one call's output}
  {"op": "run", "case", "calls"}                    -> {"ns": total time of `calls` calls}
A failure answers {"error": text}; the worker exits when stdin closes.
"""

import gc
import importlib.metadata
import json
import sys
import time
import traceback
from pathlib import Path


def main() -> None:
    peer_dir = Path(sys.argv[1]).resolve()
    sys.path.insert(0, str(peer_dir))
    import minijinja

    if not Path(minijinja.__file__).resolve().is_relative_to(peer_dir):
        raise SystemExit(f"minijinja was imported from {minijinja.__file__}, not {peer_dir}")
    import workloads

    version = importlib.metadata.version("minijinja")
    calls = []

    def answer(request: dict) -> dict:
        op = request["op"]
        if op == "hello":
            return {"version": version}
        if op == "prepare":
            calls.append(workloads.peer_call("minijinja", request["workload"], request["mode"],
                                             request["validate"], minijinja=minijinja))
            return {"case": len(calls) - 1}
        call = calls[request["case"]]
        if op == "output":
            return {"text": call()}
        if op == "run":
            n = request["calls"]
            gc.collect()
            start = time.perf_counter_ns()
            for _ in range(n):
                call()
            return {"ns": time.perf_counter_ns() - start}
        raise ValueError(f"unknown request {op!r}")

    for line in sys.stdin:
        try:
            reply = answer(json.loads(line))
        except Exception:  # the driver reports it and stops the bench
            reply = {"error": traceback.format_exc()}
        sys.stdout.write(json.dumps(reply) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
