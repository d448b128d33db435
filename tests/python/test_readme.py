"""The README, run as written: its code blocks, its list of the template language, and the
behaviour its prose promises.

Conventions for README.md code blocks (a marker is an HTML comment on the line just above the
opening fence):
- ```python blocks run in order, in one shared namespace, with the repository root as the
  current directory. `<!-- readme: raises NAME -->` marks a block that must raise NAME (looked up
  in the shared namespace, then in builtins); `<!-- readme: fragment -->` one that is only
  compiled.
- ```text marked `<!-- readme: output -->` is what the python block just above it prints.
- ```yaml, ```json and ```toml blocks are prompt definitions: each loads with its reader, and
  blocks that name the same prompt load to the same definition. `<!-- readme: same as PATH -->`
  also requires the block to be that file's text.
- `<!-- readme: template language -->` marks the table of statements, filters, tests and
  globals, checked against the engine.
"""

import builtins
import contextlib
import io
import json
import re
import typing
from pathlib import Path

import pydantic
import pytest

import velloquin
from velloquin import Prompt

ROOT = Path(__file__).resolve().parents[2]
README = ROOT / "README.md"

FENCE = re.compile(r"^```(\w*)\n(.*?)^```\n", re.S | re.M)
MARKER = re.compile(r"<!-- readme: (.*?) -->\n\Z")
LOADERS = {"yaml": Prompt.from_yaml, "json": Prompt.from_json, "toml": Prompt.from_toml}


class Block(typing.NamedTuple):
    lang: str
    text: str
    marker: str | None
    line: int


def blocks(text):
    found = []
    for match in FENCE.finditer(text):
        before = text[: match.start()]
        marker = MARKER.search(before)
        line = before.count("\n") + 1
        found.append(Block(match.group(1), match.group(2), marker and marker.group(1), line))
    return found


README_TEXT = README.read_text(encoding="utf-8")
BLOCKS = blocks(README_TEXT)


def test_every_block_is_of_a_kind_this_test_runs():
    assert BLOCKS, "no code blocks found in README.md"
    for block in BLOCKS:
        where = f"README.md:{block.line}"
        assert block.lang in {"python", "text", *LOADERS}, where
        if block.lang == "text":
            assert block.marker == "output", where
        elif block.marker is not None:
            assert re.fullmatch(r"raises \w+(\.\w+)*|fragment|same as \S+", block.marker), where


def definition_of(prompt):
    return (prompt.name, prompt.role, prompt.get_source(), prompt.variables, prompt.variants,
            prompt.metadata, prompt.output_model)


def load_definition(loader, text):
    """Loads a definition, binding a model of its `validation_required` variables, which the
    load names one at a time."""
    fields = {}
    while True:
        try:
            return loader(text, validators=pydantic.create_model("Values", **fields))
        except velloquin.PromptValidationError as error:
            [row] = error.errors
            assert row.field not in fields, row.message
            fields[row.field] = (typing.Any, None)


def test_definition_blocks_load_and_agree():
    by_name = {}
    for block in BLOCKS:
        if block.lang not in LOADERS:
            continue
        where = f"README.md:{block.line}"
        if block.marker and block.marker.startswith("same as "):
            assert block.text == (ROOT / block.marker[len("same as "):]).read_text(), where
        prompt = load_definition(LOADERS[block.lang], block.text)
        by_name.setdefault(prompt.name, []).append((where, definition_of(prompt)))
    for loaded in by_name.values():
        for where, definition in loaded[1:]:
            assert definition == loaded[0][1], f"{where} differs from {loaded[0][0]}"


def test_python_blocks_run_as_written(monkeypatch):
    monkeypatch.chdir(ROOT)
    namespace = {"__name__": "readme"}
    ran = 0
    for index, block in enumerate(BLOCKS):
        if block.lang != "python":
            continue
        where = f"README.md:{block.line}"
        code = compile(block.text, where, "exec")
        if block.marker == "fragment":
            continue
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            if block.marker and block.marker.startswith("raises "):
                name = block.marker[len("raises "):]
                expected = eval(name, {**vars(builtins), **namespace})
                with pytest.raises(expected):
                    exec(code, namespace)
            else:
                exec(code, namespace)
        ran += 1
        following = BLOCKS[index + 1] if index + 1 < len(BLOCKS) else None
        if following is not None and following.marker == "output":
            assert out.getvalue() == following.text, where
    assert ran >= 3


# The template language table.


def language_table():
    start = README_TEXT.index("<!-- readme: template language -->")
    rows = {}
    for line in README_TEXT[start:].splitlines()[1:]:
        if not line.startswith("|"):
            if rows:
                break
            continue
        head, names = (cell.strip() for cell in line.strip("|").split("|", 1))
        rows[head] = re.findall(r"`([^`]+)`", names)
    return rows


LANGUAGE = language_table()


def language_row(prefix):
    [(head, names)] = [(h, n) for h, n in LANGUAGE.items() if h.startswith(prefix)]
    return head, names


class Empty(pydantic.BaseModel):
    pass


def render(body, **kwargs):
    return Prompt({"name": "t", "role": "user", "body": body}).render(Empty(), **kwargs).text


def engine_names():
    """The filters, tests and globals of a render's environment, as `debug()` prints them."""
    state = render("{{ debug() }}")
    sections = {}
    for kind in ("tests", "filters"):
        listed = re.search(rf"^ *{kind}: \[\n(.*?)^ *\],$", state, re.S | re.M).group(1)
        sections[kind] = [json.loads(item.strip().rstrip(",")) for item in listed.splitlines()]
    globals_line = re.search(r"^ *globals: \{(.*)\},$", state, re.M).group(1)
    sections["globals"] = re.findall(r'"([^"]+)": \.\.\.', globals_line)
    return sections


def test_the_filters_tests_and_globals_listed_are_the_engines():
    engine = engine_names()
    assert len(engine["filters"]) > 40 and len(engine["tests"]) > 30
    for kind in ("filters", "tests", "globals"):
        listed = LANGUAGE[kind]
        assert len(listed) == len(set(listed)), f"{kind} listed twice"
        assert sorted(listed) == sorted(engine[kind]), kind


# One use of each statement and what it renders; a statement listed in the README must be here.
STATEMENTS = {
    "if": ("{% if 2 > 1 %}a{% elif true %}b{% else %}c{% endif %}", "a"),
    "for": ("{% for x in [3, 4] if x %}{{ loop.index }}{{ x }}{% else %}-{% endfor %}", "1324"),
    "set": ("{% set ns = namespace(n=1) %}{% set ns.n = ns.n + 1 %}{% set b %}x{% endset %}"
            "{{ ns.n }}{{ b }}", "2x"),
    "with": ("{% with a = 1, b = 2 %}{{ a + b }}{% endwith %}", "3"),
    "filter": ("{% filter upper %}ab{% endfilter %}", "AB"),
    "autoescape": ("{% autoescape true %}{{ '<' }}{% endautoescape %}", "&lt;"),
    "raw": ("{% raw %}{{ x }}{% endraw %}", "{{ x }}"),
    "do": ("{% set ns = namespace(n=0) %}{% do range(1) %}{{ ns.n }}", "0"),
}


def test_the_statements_listed_work():
    _, listed = language_row("statements")
    assert sorted(listed) == sorted(STATEMENTS)
    for name in listed:
        template, expected = STATEMENTS[name]
        assert render(template) == expected, name


# Jinja2's own statements (with the `do` extension): the README places each of them.
JINJA2_STATEMENTS = {"if", "for", "set", "with", "filter", "autoescape", "raw", "do", "extends",
                     "block", "include", "import", "from", "macro", "call", "break", "continue"}


def test_the_excluded_statements_fail_to_load_as_listed():
    rows = [(head, names) for head, names in LANGUAGE.items() if head.startswith("excluded")]
    assert len(rows) == 2
    excluded = [name for _, names in rows for name in names]
    assert sorted(excluded + list(STATEMENTS)) == sorted(JINJA2_STATEMENTS)
    for head, names in rows:
        [code] = re.findall(r"code `(\w+)`", head)
        for name in names:
            with pytest.raises(velloquin.PromptRenderError) as caught:
                Prompt({"name": "t", "role": "user", "body": f"{{% {name} x %}}"})
            assert caught.value.errors[0].code == code, name


class Data(pydantic.BaseModel):
    d: typing.Any = None


def render_data(body, value, reveal=True):
    variables = {"d": {"type": ["object", "string", "integer"], "trusted": True}}
    prompt = Prompt({"name": "t", "role": "user", "body": body, "variables": variables})
    return prompt.render(Data, data={"d": value}, unsafe_reveal_render_detail=reveal).text


# What a Jinja2 user meets first, as the README says: (template, value, text or error detail).
JINJA2_DIFFERENCES = [
    ("{{ d.strip() }}", " a ", "unknown method: string has no method named strip"),
    ("{{ d|trim }}", " a ", "a"),
    ("{% for k in d.items() %}{% endfor %}", {}, "unknown method: map has no method named items"),
    ("{% for k, v in d|items %}{{ k }}{{ v }}{% endfor %}", {"b": 1, "a": 2}, "a2b1"),
    ("{{ '{} items'.format(d) }}", 3, "unknown method: string has no method named format"),
    ("{{ '%s items'|format(d) }}", 3, "3 items"),
    ("{{ '%d' % d }}", 3, "tried to use % operator on unsupported types string and number"),
    ("{% for k in d %}{{ k }}{% endfor %} {{ d }}", {"b": 1, "a": 2}, 'ab {"a": 2, "b": 1}'),
    ("{{ {'b': none, 'a': true} }}", None, '{"a": True, "b": None}'),
    ("{% if d.nickname %}x{% endif %}", {}, "undefined value"),
    ("{{ d.nickname == 1 }}", {}, "undefined value"),
    ("{{ d.nickname is defined }}{{ d.nickname|default('-') }}", {}, "False-"),
    *[("{{ d|%s }}" % name, "a b", f"filter {name} is unknown")
      for name in ("truncate", "wordwrap", "striptags", "center", "wordcount")],
]


@pytest.mark.parametrize("template, value, expected", JINJA2_DIFFERENCES)
def test_what_a_jinja2_user_meets_first(template, value, expected):
    try:
        text = render_data(template, value)
    except velloquin.PromptRenderError as error:
        [row] = error.errors
        assert expected in row.message
    else:
        assert text == expected


# Calls made wrongly: what the README says they raise.


class Who(pydantic.BaseModel):
    who: str


class AnyWho(pydantic.BaseModel):
    who: typing.Any


WHO = "name: g\nrole: user\nbody: 'Hi {{ who }}'\nvariables:\n  who: {type: string, trusted: true}\n"


def nested(depth):
    value = 1
    for _ in range(depth):
        value = [value]
    return value


class Passthrough:
    """A model that accepts anything, so the data reaches the conversion as it was given."""

    def __init__(self, value):
        self.value = value

    @classmethod
    def model_validate(cls, value):
        return cls(value)

    def model_dump(self, mode=None):
        return self.value


@pytest.mark.parametrize(
    "call, raised, text",
    [
        (lambda: Prompt.from_yaml(WHO).render(data={"who": "Ada"}), velloquin.PromptValidationError,
         "render() requires a model or validators bound at construction"),
        (lambda: Prompt.from_yaml(WHO, validators=Who).render(), velloquin.PromptValidationError,
         "render() with no model arg requires explicit data= when using a bound validator class"),
        (lambda: Prompt.from_yaml(WHO).render({"who": "Ada"}), AttributeError,
         "'dict' object has no attribute 'model_dump'"),
        (lambda: Prompt.from_yaml(WHO).render(Who), TypeError, "model_dump"),
        (lambda: Prompt.from_yaml(WHO, validators={"who": str}).render(data={"who": "Ada"}),
         AttributeError, "model_validate"),
        (lambda: Prompt.from_yaml(WHO).render(AnyWho, data={"who": nested(300)}),
         ValueError, "Circular reference detected (depth exceeded)"),
        (lambda: Prompt.from_yaml(WHO).render(Passthrough, data={"who": nested(1100)}),
         velloquin.LoadError, "could not marshal Python value: RecursionError"),
    ],
)
def test_a_wrong_call_raises_what_the_readme_says(call, raised, text):
    with pytest.raises(raised) as caught:
        call()
    assert text in str(caught.value)


@pytest.mark.parametrize(
    "call, parameter",
    [
        (lambda: Prompt.from_yaml(3), "text"),
        (lambda: Prompt.from_yaml(WHO).render(Who(who="A"), variant=1), "variant"),
        (lambda: Prompt.from_yaml(WHO).render(Who(who="A"), guard={}), "guard"),
        (lambda: Prompt.from_yaml(WHO).render(Who(who="A"), unsafe_reveal_render_detail=None),
         "unsafe_reveal_render_detail"),
        (lambda: Prompt.from_yaml(WHO).derive({}, strategy="merge"), "strategy"),
    ],
)
def test_a_wrong_argument_type_is_a_type_error_naming_the_parameter(call, parameter):
    with pytest.raises(TypeError) as caught:
        call()
    assert caught.value.__notes__ == [f"while processing '{parameter}'"]


def test_error_rows_carry_what_the_readme_says():
    class Keys(pydantic.BaseModel, extra="forbid"):
        s: dict[str, int]

    prompt = Prompt({"name": "t", "role": "user", "body": "{{ s }}",
                     "variables": {"s": {"type": "object", "trusted": True}}})
    with pytest.raises(velloquin.PromptValidationError) as caught:
        prompt.render(Keys, data={"s": {"sk-live-SECRET": "x"}})
    assert caught.value.errors[0].field == "s.sk-live-SECRET"

    for reveal, message in [(False, "render error"),
                            (True, "invalid operation: tried to use + operator on unsupported "
                                   "types string and number (in kernel:1)")]:
        with pytest.raises(velloquin.PromptRenderError) as caught:
            render_data("{{ d + 1 }}", "secret", reveal=reveal)
        assert caught.value.errors[0].message == message

    with pytest.raises(velloquin.PromptRenderError) as caught:
        Prompt({"name": "t", "role": "user", "body": "{{ 1 +"})
    assert caught.value.errors[0].message == "template parse error"
