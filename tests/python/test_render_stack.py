"""Templates and data that recurse deeper than a thread's stack end in a render error or their
text, never in a crash: on the main thread and on a thread started with a 256 KiB stack. Each
run is a child interpreter, so that a crash fails the test instead of ending the session."""

import json
import subprocess
import sys
import textwrap

import pytest

LOOP = "{{ loop([1]) }}"


def recursive_loop_in(open_, close, n, call=LOOP):
    return "{% for x in [1] recursive %}" + open_ * n + call + close * n + "{% endfor %}"


TREE_BODY = "{% for n in tree recursive %}{{ n.name }}{{ loop(n.children) }}{% endfor %}"

# name, body, tree depth (0: no data), what the main thread gives ("error" or the text)
CASES = [
    ("loop in ifs", recursive_loop_in("{% if true %}", "{% endif %}", 30), 0, "error"),
    ("loop under filters", "{% for x in [1] recursive %}{{ loop([1])" + "|string" * 47
     + " }}{% endfor %}", 0, "error"),
    ("loop under nots", "{% for x in [1] recursive %}{{ " + "not " * 48 + "loop([1]) }}"
     "{% endfor %}", 0, "error"),
    ("loop in filter blocks", recursive_loop_in("{% filter upper %}", "{% endfilter %}", 30), 0,
     "error"),
    ("tree data", TREE_BODY, 126, "n" * 126),
    ("bracketed expression", "{{ " + "(" * 70 + "1" + ")" * 70 + " }}", 0, "1"),
    ("negated expression", "{{ " + "not " * 398 + "1 }}", 0, "True"),
    # Converting the data recurses too, before the engine sees it.
    ("deep data", "{{ tree|length }}", 450, "1"),
]

CHILD = textwrap.dedent("""
    import json, sys, threading
    from velloquin import LoadError, Prompt, PromptRenderError

    class Data:
        tree = None
        @classmethod
        def model_validate(cls, d):
            return cls()
        def model_dump(self, mode=None):
            return {} if self.tree is None else {"tree": self.tree}

    def tree(depth):
        node = []
        for _ in range(depth):
            node = [{"name": "n", "children": node}]
        return node

    body, depth, small = json.loads(sys.argv[1])
    variables = {"tree": {"type": "array", "trusted": True}} if depth else {}
    prompt = Prompt({"name": "t", "role": "user", "body": body, "variables": variables})
    if depth:
        Data.tree = tree(depth)
    data = Data()
    outcome = {}

    def run():
        try:
            outcome["text"] = prompt.render(data, unsafe_reveal_render_detail=True).text
        except (LoadError, PromptRenderError) as e:
            outcome["error"] = str(e)

    if small:
        threading.stack_size(256 * 1024)
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
    else:
        run()
    print(json.dumps(outcome))
""")


def render_in_child(body, depth, small):
    done = subprocess.run([sys.executable, "-c", CHILD, json.dumps([body, depth, small])],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    return json.loads(done.stdout)


@pytest.mark.parametrize("name,body,depth,expected", CASES, ids=[c[0] for c in CASES])
def test_deep_recursion_ends_in_an_error_or_the_text(name, body, depth, expected):
    main = render_in_child(body, depth, small=False)
    if expected == "error":
        assert "recursion limit exceeded" in main["error"]
    else:
        assert main == {"text": expected}
    small = render_in_child(body, depth, small=True)
    # A small stack holds fewer levels: the same outcome, or the recursion error.
    assert small == main or "recursion" in small["error"].lower()
