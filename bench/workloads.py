"""The workloads bench/compare.py times, shared with bench/peer_worker.py.

A peer that runs in a worker process builds its calls from here, so both processes render the
same template with the same data. Nothing here imports a template engine at module level: the
worker chooses which minijinja release to import before it asks for a call.
"""

from __future__ import annotations

import hashlib
import json
from typing import Any, Callable

import pydantic
import yaml

# ---------------------------------------------------------------------------------------------
# W1: a chat system prompt

W1_TEMPLATE = """\
You are {{ assistant_name | upper }}, the assistant of {{ company }}.
{% if user_tier == "premium" %}The user is a premium customer: answer in depth.\
{% else %}Keep answers short.{% endif %}
Tone: {{ tone | default("neutral") }}. Topics: {{ tags | join(", ") }}.
Profile: {{ profile | tojson }}

Examples:
{% for ex in examples %}Q{{ loop.index }}: {{ ex.question | trim }}
A{{ loop.index }}: {{ ex.answer }} [{{ ex.tags | join("/") }}]
{% endfor %}
Documents:
{% for doc in documents[:10] %}[{{ loop.index }}] {{ doc.title | upper }}: {{ doc.text[:150] }}
{% endfor %}
Question: {{ question | trim }}
"""


class Example(pydantic.BaseModel):
    question: str
    answer: str
    tags: list[str]


class Document(pydantic.BaseModel):
    title: str
    text: str


class Profile(pydantic.BaseModel):
    id: int
    name: str
    plan: str


class ChatContext(pydantic.BaseModel):
    assistant_name: str
    company: str
    user_tier: str
    tone: str
    tags: list[str]
    profile: Profile
    examples: list[Example]
    documents: list[Document]
    question: str


def w1_data() -> dict:
    return {
        "assistant_name": "Vela",
        "company": "Northwind Traders",
        "user_tier": "premium",
        "tone": "friendly",
        "tags": ["billing", "shipping", "returns", "accounts"],
        "profile": {"id": 4711, "name": "Ada Lovelace", "plan": "enterprise"},
        "examples": [
            {
                "question": f"  How do I change the delivery address of order {1000 + i}?  ",
                "answer": f"Open order {1000 + i}, choose Edit address, and save before dispatch.",
                "tags": ["shipping", "orders"],
            }
            for i in range(20)
        ],
        "documents": [
            {
                "title": f"policy {i}",
                "text": f"Section {i}. " + "Refunds are issued to the original payment method "
                "within five working days of the return being received. " * 2,
            }
            for i in range(12)
        ],
        "question": "  Can I return an opened item?  ",
    }


W1_NAMES = list(ChatContext.model_fields)

# ---------------------------------------------------------------------------------------------
# W2: a large render

W2_TEMPLATE = """\
{% for it in items %}{{ it.id }}. {{ it.name }}: {{ it.note }} ({{ it.price }})
{% endfor %}"""
W2_LINE = len("0. item-000000: in stock, ships within two days from the nearest warehouse (0.25)\n")


class Item(pydantic.BaseModel):
    id: int
    name: str
    note: str
    price: float


class BigContext(pydantic.BaseModel):
    items: list[Item]


def w2_data(n: int = 10_000) -> dict:
    note = "in stock, ships within two days from the nearest warehouse"
    return {"items": [{"id": i, "name": f"item-{i:06d}", "note": note, "price": i + 0.25}
                      for i in range(n)]}


# ---------------------------------------------------------------------------------------------
# W3: loading

W3_BODY = """\
You are a support agent for {{ company }}. Answer {{ customer }} about {{ topic }}.
Keep to the facts below and cite them by number.
{% for fact in facts %}{{ loop.index }}. {{ fact }}
{% endfor %}
Reply in {{ language }}.
"""
W3_VARIANTS = {
    "brief": "Support for {{ company }}: one paragraph to {{ customer }} on {{ topic }} in "
             "{{ language }}.\n" + "Be short, be kind, and do not speculate beyond the facts.\n" * 4,
    "formal": "Dear {{ customer }},\n{% for fact in facts %}- {{ fact }}\n{% endfor %}"
              "Regarding {{ topic }} at {{ company }}; reply in {{ language }}.\n"
              + "Use a formal register and full sentences throughout the answer.\n" * 4,
    "escalate": "Escalation for {{ customer }} ({{ company }}), topic {{ topic }}.\n"
                "{{ facts | join('; ') }}\nLanguage: {{ language }}.\n"
                + "Summarise the case for a human agent; list what was already tried.\n" * 4,
}
W3_NAMES = ["company", "customer", "facts", "language", "topic"]


class SupportContext(pydantic.BaseModel):
    company: str
    customer: str
    facts: list[str]
    language: str
    topic: str


# ---------------------------------------------------------------------------------------------
# Prompt files


class _LiteralDumper(yaml.SafeDumper):
    """Writes multi-line texts as literal blocks, as a person would write a prompt file."""


_LiteralDumper.add_representer(
    str, lambda dumper, text: dumper.represent_scalar(
        "tag:yaml.org,2002:str", text, style="|" if "\n" in text else None))


def prompt_yaml(name: str, body: str, names: list[str], variants: dict[str, str],
                types: dict[str, str] | None = None) -> str:
    """A YAML prompt file declaring `names` (strings unless `types` says otherwise)."""
    types = types or {}
    doc: dict = {
        "name": name,
        "role": "system",
        "body": body,
        "variables": {n: {"description": f"the {n} as the caller gives it", "trusted": True,
                          "type": types.get(n, "string")} for n in names},
        "metadata": {"owner": "support-platform", "revision": 7, "reviewed": True},
    }
    if variants:
        doc["variants"] = {k: {"body": v} for k, v in variants.items()}
    return yaml.dump(doc, Dumper=_LiteralDumper, sort_keys=False, width=1000)


# ---------------------------------------------------------------------------------------------
# Peer calls: each workload rendered by a peer engine in its fastest honest configuration

# A workload's template, validator model and data, by name.
WORKLOADS: dict[str, tuple[str, type[pydantic.BaseModel], Callable[[], dict]]] = {
    "w1": (W1_TEMPLATE, ChatContext, w1_data),
    "w2": (W2_TEMPLATE, BigContext, w2_data),
}
# W2's output is large: a peer hashes it as velloquin does (SHA-256 of the text).
HASHED = {"w2"}


def jinja_env():
    """Jinja2 as a strict prompt renderer: StrictUndefined, no autoescaping, trailing newline
    dropped as in the other engines, and tojson in the compact sorted form velloquin and
    minijinja write (Jinja2's default puts a space after ',' and ':')."""
    import jinja2

    env = jinja2.Environment(undefined=jinja2.StrictUndefined, autoescape=False)
    env.policies["json.dumps_kwargs"] = {"sort_keys": True, "separators": (",", ":")}
    return env


def mini_env(minijinja: Any, templates: dict[str, str]):
    env = minijinja.Environment(templates=templates)
    env.undefined_behavior = "strict"
    return env


def peer_call(engine: str, workload: str, mode: str, validate: bool,
              minijinja: Any = None) -> Callable[[], str]:
    """One call of a peer: `engine` "jinja2" or "minijinja" (the module given), `mode` "warm"
    (compiled once) or "cold" (compiled on every call), `validate` whether every call pays the
    Pydantic validation and JSON dump that velloquin's render pays, or renders a ready dict."""
    template, model, make_data = WORKLOADS[workload]
    data = make_data()
    dumped = model.model_validate(data).model_dump(mode="json")
    if engine == "jinja2":
        env = jinja_env()
        if mode == "warm":
            compiled = env.from_string(template)
            render = compiled.render
        else:
            def render(context: dict) -> str:
                return env.from_string(template).render(context)
    elif engine == "minijinja":
        if mode == "warm":
            env = mini_env(minijinja, {workload: template})

            def render(context: dict) -> str:
                return env.render_template(workload, **context)
        else:
            env = mini_env(minijinja, {})

            def render(context: dict) -> str:
                return env.render_str(template, **context)
    else:
        raise ValueError(f"unknown engine {engine!r}")

    if validate:
        def rendered() -> str:
            return render(model.model_validate(data).model_dump(mode="json"))
    else:
        def rendered() -> str:
            return render(dumped)
    if workload not in HASHED:
        return rendered

    def hashed() -> str:
        out = rendered()
        hashlib.sha256(out.encode()).hexdigest()
        return out
    return hashed


def compact_tojson(text: str, value: object) -> str:
    """Jinja2's default tojson text of `value` in `text`, rewritten in velloquin's compact form.

    langchain-core builds its own Jinja2 environment, whose tojson cannot be configured."""
    return text.replace(json.dumps(value, sort_keys=True), json.dumps(value, sort_keys=True,
                                                                       separators=(",", ":")))
