"""Side-by-side timings of velloquin against what a Python user would pick instead.

Every contender renders the same template with the same data, and its output is checked equal
to velloquin's before it is timed, so no contender is timed doing less work. The contenders of
a table are timed in interleaved rounds (bench/interleave.py), and every ratio comes from one
run. Each peer runs in its fastest honest configuration: Jinja2 compiled once (or per call,
for the cold rows) with StrictUndefined, minijinja in strict mode, PyYAML with libyaml's C
loader. minijinja releases each run in a worker process (bench/peer_worker.py), one release a
worker, driven round by round from here. Any failure (an error, a differing output) stops the
bench with a non-zero status. The peers are installed by `make bench`; this script installs
nothing. Run: python bench/compare.py [--quick] [--minijinja DIR ...]
"""

from __future__ import annotations

import argparse
import gc
import json
import math
import os
import sys
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

import jinja2
import jinja2.meta
import pydantic
import yaml

import velloquin
import workloads as W
from interleave import Local, Remote, Result, Worker, check_equal, race

try:
    from langchain_core.prompts import PromptTemplate
except ImportError:  # the table says so; the other contenders still run
    PromptTemplate = None

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_PEERS = ROOT / "build" / "bench-peers"


@dataclass
class Settings:
    rounds: int  # interleaved rounds per table, at most
    batch_s: float  # one contender's batch in a round
    budget_s: float  # one table's time, beyond which it runs fewer rounds (three at least)

    def race(self, contenders: list) -> dict[str, Result]:
        return race(contenders, self.rounds, self.batch_s, self.budget_s)


# ---------------------------------------------------------------------------------------------
# Tables


@dataclass
class Row:
    name: str
    best_ns: float
    median_ns: float


def row(result: Result, name: str | None = None) -> Row:
    return Row(name or result.name, result.best_ns, result.median_ns)


def difference(a: Result, b: Result, name: str) -> Row:
    """`a` less `b`: velloquin's kernel side, its call less the Pydantic cost every call pays."""
    return Row(name, max(a.best_ns - b.best_ns, 1), max(a.median_ns - b.median_ns, 1))


def fmt_time(ns: float) -> str:
    if ns < 1e3:
        return f"{ns:.0f} ns"
    if ns < 1e6:
        return f"{ns / 1e3:.2f} us"
    if ns < 1e9:
        return f"{ns / 1e6:.2f} ms"
    return f"{ns / 1e9:.2f} s"


def print_table(title: str, rows: list[Row], reference: Row, results: dict[str, Result]) -> None:
    """Rows by their best round; the last column is each row's time over the reference's
    (above 1: slower than velloquin)."""
    some = next(iter(results.values()))
    print(f"\n{title}  [{some.rounds} interleaved rounds]")
    print(f"  {'contender':<44} {'best':>10} {'median':>10} {'calls/s':>10} {'vs velloquin':>13}")
    for r in rows:
        print(f"  {r.name:<44} {fmt_time(r.best_ns):>10} {fmt_time(r.median_ns):>10} "
              f"{1e9 / r.best_ns:>10,.0f} {r.best_ns / reference.best_ns:>12.2f}x")


def rss_kib() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


def velloquin_prompt(name: str, body: str, model: type[pydantic.BaseModel],
                     types: dict[str, str] | None = None) -> velloquin.Prompt:
    return velloquin.Prompt.from_yaml(W.prompt_yaml(name, body, list(model.model_fields), {},
                                                    types), validators=model)


def checked(contenders: list, expected: str, rewrite: Callable[[str, str], str] | None = None):
    for contender in contenders:
        out = contender.output()
        if rewrite is not None:
            out = rewrite(contender.name, out)
        check_equal(contender.name, expected, out)
    return contenders


# ---------------------------------------------------------------------------------------------
# W1: a chat system prompt


class Prepared:
    """A validator class and its instance in one: validation and dump hand back ready data."""

    def __init__(self, dumped: dict):
        self.dumped = dumped

    def model_validate(self, payload: object) -> "Prepared":
        return self

    def model_dump(self, *, mode: str) -> dict:
        return self.dumped


def workload_w1(settings: Settings, workers: list[Worker]) -> dict[str, float]:
    data = W.w1_data()
    text = W.prompt_yaml("chat", W.W1_TEMPLATE, W.W1_NAMES, {})
    prompt = velloquin.Prompt.from_yaml(text, validators=W.ChatContext)
    dumped = W.ChatContext.model_validate(data).model_dump(mode="json")
    expected = prompt.render(W.ChatContext, data=data).text

    common = Local("Pydantic validate+dump", lambda: W.ChatContext.model_validate(data).model_dump(
        mode="json"))
    velo = Local("velloquin Prompt.render", lambda: prompt.render(W.ChatContext, data=data).text)
    # A prompt compiles its templates once, when it is loaded; loading it anew for every call is
    # velloquin's own cold path, shown beside the peers' cold paths.
    velo_cold = Local("velloquin cold (from_yaml+render)", lambda: velloquin.Prompt.from_yaml(
        text, validators=W.ChatContext).render(W.ChatContext, data=data).text)
    # The kernel side measured directly rather than as a difference: a stand-in validator whose
    # validation and dump hand back the ready dump at once.
    ready_data = Local("velloquin render of ready data (stand-in)",
                       lambda: prompt.render(Prepared(dumped), data=dumped).text)
    # The same with the definition given as parsed data, as the peers are given template text.
    definition = yaml.load(text, Loader=yaml.CSafeLoader)
    velo_cold_dict = Local("velloquin cold (Prompt(dict)+render)", lambda: velloquin.Prompt(
        definition, validators=W.ChatContext).render(W.ChatContext, data=data).text)

    def peers(validate: bool) -> list:
        suffix = " + validate/dump" if validate else ""
        rows = [Local(f"Jinja2 {mode}{suffix}", W.peer_call("jinja2", "w1", mode, validate))
                for mode in ("cold", "warm")]
        for worker in workers:
            rows += [Remote(f"minijinja {worker.version} {mode}{suffix}", worker, workload="w1",
                            mode=mode, validate=validate) for mode in ("cold", "warm")]
        if PromptTemplate is not None:
            lc = PromptTemplate.from_template(W.W1_TEMPLATE, template_format="jinja2")
            if validate:
                rows.append(Local(f"langchain-core PromptTemplate{suffix}", lambda: lc.format(
                    **W.ChatContext.model_validate(data).model_dump(mode="json"))))
            else:
                rows.append(Local("langchain-core PromptTemplate", lambda: lc.format(**dumped)))
        return rows

    ready, validated = peers(False), peers(True)

    # langchain-core's Jinja2 environment and minijinja 3 write tojson with spaces after ','
    # and ':'; the check reads their output in the compact form. (tojson's HTML-escaping of
    # < > & ' differs between the engines too; the data holds none.)
    def rewrite(name: str, out: str) -> str:
        return W.compact_tojson(out, dumped["profile"])

    contenders = checked([velo, velo_cold, velo_cold_dict, ready_data, *ready, *validated],
                         expected, rewrite)
    results = settings.race([common, *contenders])
    kernel = difference(results[velo.name], results[common.name],
                        "velloquin kernel side (call - Pydantic)")
    cold_kernel = difference(results[velo_cold.name], results[common.name],
                             "velloquin cold (from_yaml), kernel side")
    cold_dict_kernel = difference(results[velo_cold_dict.name], results[common.name],
                                  "velloquin cold (Prompt(dict)), kernel side")
    print(f"\nW1: chat system prompt: {len(W.W1_TEMPLATE)}-byte template, "
          f"{len(expected)}-byte output")
    c = results[common.name]
    print(f"  Pydantic validate+dump, which every velloquin render pays: best "
          f"{fmt_time(c.best_ns)}, median {fmt_time(c.median_ns)}")
    print_table("  W1 kernel side: peers render a ready dict; velloquin's call less the Pydantic "
                "cost:", [kernel, row(results[ready_data.name]), cold_kernel, cold_dict_kernel]
                + [row(results[p.name]) for p in ready], kernel, results)
    print_table("  W1 as called: every contender validates and dumps the data on each call:",
                [row(results[v.name]) for v in (velo, velo_cold, velo_cold_dict)]
                + [row(results[p.name]) for p in validated], row(results[velo.name]), results)

    standings = {}
    print("\n  W1 standings (peer time over velloquin kernel side, best rounds; above 1: "
          "velloquin faster):")
    for peer in ("Jinja2", *(f"minijinja {w.version}" for w in workers)):
        warm = results[f"{peer} warm"].best_ns / kernel.best_ns
        cold = results[f"{peer} cold"].best_ns / cold_kernel.best_ns
        cold_dict = results[f"{peer} cold"].best_ns / cold_dict_kernel.best_ns
        standings[f"{peer} warm"], standings[f"{peer} cold"] = warm, cold
        print(f"    {peer:<18} warm {warm:5.2f}x   cold {cold:5.2f}x (from_yaml), "
              f"{cold_dict:5.2f}x (Prompt(dict))")
    return standings


# ---------------------------------------------------------------------------------------------
# W2: a large render


def workload_w2(settings: Settings, workers: list[Worker]) -> None:
    data = W.w2_data()
    prompt = velloquin_prompt("big", W.W2_TEMPLATE, W.BigContext)
    expected = prompt.render(W.BigContext, data=data).text
    common = Local("Pydantic validate+dump", lambda: W.BigContext.model_validate(data).model_dump(
        mode="json"))
    velo = Local("velloquin Prompt.render", lambda: prompt.render(W.BigContext, data=data).text)
    peers = [Local("Jinja2 warm + sha256", W.peer_call("jinja2", "w2", "warm", False))]
    peers += [Remote(f"minijinja {w.version} warm + sha256", w, workload="w2", mode="warm",
                     validate=False) for w in workers]
    results = settings.race([common, *checked([velo, *peers], expected)])
    mb = len(expected.encode()) / 1e6
    print(f"\nW2: large render, 10,000 items, {mb:.2f} MB output (SHA-256 of the output included)")
    print(f"  Pydantic validate+dump: best {fmt_time(results[common.name].best_ns)}")
    kernel = difference(results[velo.name], results[common.name],
                        "velloquin kernel side (call - Pydantic)")
    rows = [kernel] + [row(results[p.name]) for p in peers]
    print_table("  W2 kernel side; peers render a ready dict:", rows, kernel, results)
    for r in rows:
        print(f"  {r.name:<44} {mb / (r.best_ns / 1e9):>8.1f} MB/s of output")


# ---------------------------------------------------------------------------------------------
# W3: loading


def peer_load(text: str, env: jinja2.Environment) -> dict:
    """PyYAML (libyaml's C loader) plus Jinja2's analysis: the declared-variables check
    velloquin does on load."""
    doc = yaml.load(text, Loader=yaml.CSafeLoader)
    declared = set(doc.get("variables", {}))
    templates = {"default": doc["body"], **{k: v["body"] for k, v in doc.get("variants", {}).items()}}
    for label, source in templates.items():
        missing = jinja2.meta.find_undeclared_variables(env.parse(source)) - declared
        if missing:
            raise ValueError(f"{label}: undeclared {sorted(missing)}")
    return doc


def bodies(default: str, variants: dict) -> str:
    return json.dumps({"default": default, **{k: v["body"] for k, v in variants.items()}},
                      sort_keys=True)


def workload_w3(settings: Settings) -> None:
    if not yaml.__with_libyaml__:
        raise SystemExit("PyYAML was built without libyaml: W3 needs its C loader")
    text = W.prompt_yaml("support", W.W3_BODY, W.W3_NAMES, W.W3_VARIANTS)
    env = W.jinja_env()
    velo = Local("velloquin Prompt.from_yaml",
                 lambda: velloquin.Prompt.from_yaml(text, validators=W.SupportContext))
    peer = Local("PyYAML CSafeLoader + Jinja2 meta check", lambda: peer_load(text, env))
    loaded = velo.call()
    doc = peer.call()
    check_equal(peer.name, bodies(loaded.body, loaded.variants),
                bodies(doc["body"], doc.get("variants", {})))
    results = settings.race([velo, peer])
    print(f"\nW3: loading a {len(text)}-byte YAML prompt, 5 variables, 3 variants")
    print_table("  W3:", [row(results[velo.name]), row(results[peer.name])],
                row(results[velo.name]), results)


def memory_check(renders: int) -> None:
    data = W.w1_data()
    prompt = velloquin_prompt("chat", W.W1_TEMPLATE, W.ChatContext)
    for _ in range(1000):
        prompt.render(W.ChatContext, data=data)
    gc.collect()
    before = rss_kib()
    start = time.perf_counter()
    for _ in range(renders):
        prompt.render(W.ChatContext, data=data)
    gc.collect()
    grew = rss_kib() - before
    print(f"\nMemory: RSS grew by {grew} KiB over {renders:,} W1 renders "
          f"({time.perf_counter() - start:.1f} s)")


def output_scaling(settings: Settings) -> None:
    """Per size, the call and the Pydantic cost alone, interleaved; the kernel side is the
    difference. Per KB of output, so the kernel's own linearity shows beside the total's."""
    print("\nOutput scaling: time per KB of output, W2's template, 1 KB to 10 MB")
    print(f"  {'output':>9}  {'render':>10} {'per KB':>9}  {'pydantic':>10}  {'kernel side':>11} "
          f"{'per KB':>9}")
    prompt = velloquin_prompt("big", W.W2_TEMPLATE, W.BigContext)
    for kb in (1, 10, 100, 1_000, 10_000):
        data = W.w2_data(max(1, kb * 1000 // W.W2_LINE))
        size = len(prompt.render(W.BigContext, data=data).text.encode()) / 1000
        results = settings.race([
            Local("render", lambda: prompt.render(W.BigContext, data=data)),
            Local("pydantic", lambda: W.BigContext.model_validate(data).model_dump(mode="json"))])
        render, common = results["render"].best_ns, results["pydantic"].best_ns
        kernel_ns = max(render - common, 1)
        print(f"  {size:>6.0f} KB  {fmt_time(render):>10} {render / size:>6.0f} ns"
              f"  {fmt_time(common):>10}  {fmt_time(kernel_ns):>11} {kernel_ns / size:>6.0f} ns")


# ---------------------------------------------------------------------------------------------
# Scaling shapes: cost that should grow with the work, not with the data


@dataclass
class Shape:
    name: str
    sizes: list[int]  # three, a factor of 10 apart
    unit: str  # "B" (bytes of the value or the template) or "vars"
    build: Callable[[int], tuple[str, type[pydantic.BaseModel], dict, dict[str, str]]]
    target: float  # the most velloquin's time may be, over Jinja2's
    target_sizes: tuple[int, ...] = ()  # where the target holds; every size when empty


class Blob(pydantic.BaseModel):
    blob: str


class ChunkedBlob(pydantic.BaseModel):
    blob: str
    k: int


ASCII_PIECE = "The quick brown fox jumps over the lazy dog; 0123456789. "
TWO_BYTE_PIECE = "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿ"
MIXED_PIECE = "Grüße aus Köln: naïve café, crème brûlée, 東京 and São Paulo. "


def text_of(piece: str, size: int) -> str:
    """`piece` repeated to `size` bytes of UTF-8, whole characters only, ten at least."""
    per = len(piece.encode())
    text = piece * (size // per) + piece[: (size % per) // len(piece[0].encode())]
    while len(text.encode()) > size:
        text = text[:-1]
    return text[: len(text) - len(text) % 10]


CHUNKS = "{% for i in range(k) %}{{ blob[i*10:i*10+10] }}{% endfor %}"
LENGTHS = "{% for i in range(k) %}{{ blob|length }},{% endfor %}"


def chunked(template: str, piece: str) -> Callable:
    def build(size: int):
        blob = text_of(piece, size)
        return template, ChunkedBlob, {"blob": blob, "k": len(blob) // 10}, {"k": "integer"}
    return build


def head_of_blob(size: int):
    return "{{ blob[:40] }}", Blob, {"blob": text_of(ASCII_PIECE, size)}, {}


def wide(count: int):
    names = [f"v{i:05d}" for i in range(count)]
    model = pydantic.create_model(f"Wide{count}", **{n: (str, ...) for n in names})
    return f"Value: {{{{ {names[count // 2]} }}}}", model, {n: f"value {n}" for n in names}, {}


class Titled(pydantic.BaseModel):
    title: str
    name: str


def long_template(size: int):
    line = "Answer from the documents below only; say so when they do not cover the question.\n"
    filler = line * max(1, (size - 100) // len(line) // 2)
    body = (f"# {{{{ title }}}}\n{filler}Dear {{{{ name }}}},\n{filler}"
            "Signed, the {{ title | upper }} team.\n")
    return body, Titled, {"title": "Refund policy", "name": "Ada"}, {}


SHAPES = [
    Shape("chunk slices, ASCII", [1_000, 10_000, 100_000], "B",
          chunked(CHUNKS, ASCII_PIECE), 1.0),
    Shape("chunk slices, two-byte chars", [1_000, 10_000, 100_000], "B",
          chunked(CHUNKS, TWO_BYTE_PIECE), 2.0),
    Shape("|length in a loop, non-ASCII", [1_000, 10_000, 100_000], "B",
          chunked(LENGTHS, MIXED_PIECE), 2.0),
    Shape("large string, {{ blob[:40] }}", [100_000, 1_000_000, 10_000_000], "B",
          head_of_blob, 2.0),
    Shape("declared variables, one printed", [100, 1_000, 10_000], "vars", wide, 1 / 1.5, (1_000,)),
    Shape("long template, few expressions", [10_000, 100_000, 1_000_000], "B",
          long_template, 1.0),
]


def fmt_size(size: int, unit: str) -> str:
    if unit == "vars":
        return f"{size:,} vars"
    return f"{size / 1e6:g} MB" if size >= 1_000_000 else f"{size / 1e3:g} KB"


def shape_scaling(settings: Settings) -> list[str]:
    """Each shape at three sizes, velloquin's render (only `.text` read) against Jinja2 compiled
    once, validating and dumping through the same Pydantic model on every call. The slope is the
    time's growth per 10x of size (10 for linear work, 100 for quadratic). Returns the misses."""
    print("\nScaling shapes: velloquin against Jinja2 doing the same validation "
          "(time ratio above 1: velloquin slower)")
    print(f"  {'shape':<34} {'size':>11} {'velloquin':>10} {'Jinja2':>10} {'ratio':>7} "
          f"{'target':>7}")
    misses = []
    for shape in SHAPES:
        times: list[tuple[float, float]] = []
        for size in shape.sizes:
            template, model, data, types = shape.build(size)
            prompt = velloquin_prompt("shape", template, model, types)
            compiled = W.jinja_env().from_string(template)
            velo = Local("velloquin", lambda: prompt.render(model, data=data).text)
            peer = Local("Jinja2", lambda: compiled.render(
                model.model_validate(data).model_dump(mode="json")))
            expected = velo.output()
            results = settings.race(checked([velo, peer], expected))
            v, j = results["velloquin"].best_ns, results["Jinja2"].best_ns
            times.append((v, j))
            ratio = v / j
            judged = not shape.target_sizes or size in shape.target_sizes
            verdict = ("met" if ratio <= shape.target else "MISSED") if judged else ""
            if verdict == "MISSED":
                misses.append(f"{shape.name} at {fmt_size(size, shape.unit)}: {ratio:.2f} "
                              f"(target <= {shape.target:.2f})")
            print(f"  {shape.name:<34} {fmt_size(size, shape.unit):>11} {fmt_time(v):>10} "
                  f"{fmt_time(j):>10} {ratio:>7.2f} {('<= %.2f' % shape.target):>7} {verdict}")
        decades = math.log10(shape.sizes[-1] / shape.sizes[0])
        print(f"  {'':<34} {'slope':>11} {(times[-1][0] / times[0][0]) ** (1 / decades):>9.1f}x "
              f"{(times[-1][1] / times[0][1]) ** (1 / decades):>9.1f}x   per 10x of size")
    return misses


# ---------------------------------------------------------------------------------------------


def start_workers(dirs: list[Path]) -> list[Worker]:
    if not dirs:
        dirs = sorted(DEFAULT_PEERS.glob("minijinja-*"))
    if not dirs:
        raise SystemExit(f"no minijinja release under {DEFAULT_PEERS}: run `make bench`")
    workers = [Worker(d) for d in dirs]
    workers.sort(key=lambda w: tuple(int(p) for p in w.version.split(".") if p.isdigit()))
    return workers


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true",
                        help="fewer, shorter rounds and 10,000 memory renders")
    parser.add_argument("--minijinja", type=Path, action="append", default=[], metavar="DIR",
                        help="a minijinja release installed with pip --target DIR (repeatable; "
                        f"default: every {DEFAULT_PEERS}/minijinja-*)")
    parser.add_argument("--only", choices=["w1", "w2", "w3", "memory", "output", "shapes"],
                        action="append", help="run only these parts (repeatable)")
    args = parser.parse_args()
    settings = (Settings(rounds=5, batch_s=0.015, budget_s=4.0) if args.quick
                else Settings(rounds=15, batch_s=0.04, budget_s=20.0))
    parts = set(args.only or ["w1", "w2", "w3", "memory", "output", "shapes"])
    workers = start_workers(args.minijinja) if parts & {"w1", "w2"} else []
    try:
        print(f"Python {sys.version.split()[0]}; Jinja2 {jinja2.__version__}; "
              f"minijinja {', '.join(w.version for w in workers) or '-'}; PyYAML "
              f"{yaml.__version__} (libyaml {yaml.__with_libyaml__}); Pydantic {pydantic.VERSION}; "
              f"velloquin {velloquin.core_version()}; load average "
              f"{' '.join(f'{x:.2f}' for x in os.getloadavg())}")
        standings = workload_w1(settings, workers) if "w1" in parts else {}
        if "w2" in parts:
            workload_w2(settings, workers)
        if "w3" in parts:
            workload_w3(settings)
        if "memory" in parts:
            memory_check(10_000 if args.quick else 1_000_000)
        if "output" in parts:
            output_scaling(settings)
        misses = shape_scaling(settings) if "shapes" in parts else []
    finally:
        for worker in workers:
            worker.close()
    print(f"\nload average at the end: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    if standings:
        print("W1 targets: kernel side at least 2x faster than the newest minijinja warm, 3x cold:")
        newest = workers[-1].version
        for mode, goal in (("warm", 2.0), ("cold", 3.0)):
            got = standings[f"minijinja {newest} {mode}"]
            print(f"  {mode}: {got:.2f}x ({'met' if got >= goal else 'missed'})")
    if misses:
        print("Scaling targets missed (reported, not a failure):")
        for miss in misses:
            print(f"  {miss}")


if __name__ == "__main__":
    main()
