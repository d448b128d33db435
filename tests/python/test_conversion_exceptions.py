"""Exceptions that the caller's own values raise while the binding converts them: interrupts,
exits and MemoryError reach the caller as they were raised; ordinary errors become LoadError."""

import collections.abc

import pytest

from velloquin import Composition, LoadError, Prompt

DEFINITION = {
    "name": "t",
    "role": "user",
    "body": "{{ x }}",
    "variables": {"x": {"type": "string", "trusted": True}},
}


class OwnBaseException(BaseException):
    pass


class OwnMemoryError(MemoryError):
    pass


PASSING = [KeyboardInterrupt, SystemExit, GeneratorExit, MemoryError, OwnMemoryError,
           OwnBaseException]


def raising_iteration(exception):
    """A sequence that is not a list: it is converted by iterating it."""

    class Items(collections.abc.Sequence):
        def __getitem__(self, index):
            raise IndexError(index)

        def __len__(self):
            return 1

        def __iter__(self):
            raise exception

    return Items()


def raising_class_check(exception):
    """A value whose isinstance check against the collection classes raises."""

    class Shifty:
        @property
        def __class__(self):
            raise exception

    return Shifty()


def dumping(value):
    class Model:
        def model_dump(self, *, mode):
            return {"x": value}

        @classmethod
        def model_validate(cls, payload):
            return cls()

    return Model()


ENTRY_POINTS = {
    "render": lambda value: Prompt(DEFINITION).render(dumping(value)),
    "composition": lambda value: Composition().append(Prompt(DEFINITION), dumping(value)),
    "derive": lambda value: Prompt(DEFINITION).derive({"metadata": {"m": [value]}}),
    "constructor": lambda value: Prompt({**DEFINITION, "metadata": {"m": [value]}}),
}


@pytest.mark.parametrize("entry", ENTRY_POINTS)
@pytest.mark.parametrize("make_value", [raising_iteration, raising_class_check])
@pytest.mark.parametrize("kind", PASSING)
def test_interrupts_exits_and_memory_errors_pass_through(entry, make_value, kind):
    raised = kind("raised by the caller's value")
    with pytest.raises(kind) as caught:
        ENTRY_POINTS[entry](make_value(raised))
    assert caught.value is raised


@pytest.mark.parametrize(
    "entry, prefix",
    [
        ("render", "could not marshal Python value: "),
        ("composition", "could not marshal Python value: "),
        ("derive", ""),
        ("constructor", ""),
    ],
)
def test_ordinary_errors_become_the_load_error(entry, prefix):
    with pytest.raises(LoadError) as caught:
        ENTRY_POINTS[entry](raising_iteration(ValueError("no items today")))
    assert [(row.field, row.code, row.message) for row in caught.value.errors] == [
        ("", "load", prefix + "ValueError: no items today")
    ]


def raising_dump(exception):
    class Shape:
        def model_dump_json(self, *, exclude_none):
            raise exception

    return Shape()


def raising_fields(exception):
    class Fields:
        def __contains__(self, name):
            raise exception

    class Validators:
        model_fields = Fields()

    return Validators


REQUIRED = {**DEFINITION, "variables": {"x": {**DEFINITION["variables"]["x"],
                                              "validation_required": True}}}

CONSTRUCTION = {
    "model_dump_json": lambda exception: Prompt(raising_dump(exception)),
    "validators' model_fields": lambda exception: Prompt(
        REQUIRED, validators=raising_fields(exception)),
    "derive's validators": lambda exception: Prompt(DEFINITION).derive(
        {"variables": REQUIRED["variables"]}, validators=raising_fields(exception)),
}


@pytest.mark.parametrize("step", CONSTRUCTION)
@pytest.mark.parametrize("kind", PASSING)
def test_construction_lets_them_through_from_the_model_and_the_validators(step, kind):
    raised = kind("raised by the caller's object")
    with pytest.raises(kind) as caught:
        CONSTRUCTION[step](raised)
    assert caught.value is raised


@pytest.mark.parametrize(
    "step, error, text",
    [
        ("model_dump_json", LoadError, "could not serialize the prompt definition"),
        ("validators' model_fields", Exception, "validation_required = true"),
        ("derive's validators", Exception, "validation_required = true"),
    ],
)
def test_construction_keeps_its_own_errors_for_ordinary_ones(step, error, text):
    with pytest.raises(error, match=text):
        CONSTRUCTION[step](ValueError("ordinary"))
