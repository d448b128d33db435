"""Exceptions that the caller's own objects raise while the binding converts or reads them:
interrupts, exits and MemoryError reach the caller as they were raised; ordinary errors become
the binding's own error (LoadError, or the rows of a validation error)."""

import collections.abc

import pydantic
import pytest

from velloquin import Composition, LoadError, Prompt, PromptValidationError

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


def raising_lookup(exception):
    class Shape:
        def __getattr__(self, name):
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
    "model_dump_json lookup": lambda exception: Prompt(raising_lookup(exception)),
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
        ("model_dump_json lookup", LoadError, "ValueError: ordinary"),
        ("model_dump_json", LoadError, "could not serialize the prompt definition"),
        ("validators' model_fields", Exception, "validation_required = true"),
        ("derive's validators", Exception, "validation_required = true"),
    ],
)
def test_construction_keeps_its_own_errors_for_ordinary_ones(step, error, text):
    with pytest.raises(error, match=text):
        CONSTRUCTION[step](ValueError("ordinary"))


class RaisingPart:
    def __init__(self, exception):
        self.exception = exception

    def __str__(self):
        raise self.exception

    def __iter__(self):
        raise self.exception


class RaisingItem(dict):
    def __getitem__(self, key):
        raise self.exception


def raising_item(exception):
    item = RaisingItem()
    item.exception = exception
    return item


# Where the rows of a Pydantic validation error are read: errors() itself, an item, a location
# and a location part.
ROW_READING = {
    "errors()": lambda exception: exception,
    "item lookup": lambda exception: [raising_item(exception)],
    "location": lambda exception: [{"loc": RaisingPart(exception), "msg": "m"}],
    "location part": lambda exception: [{"loc": ("a", RaisingPart(exception)), "msg": "m"}],
}


def rejecting(errors):
    class Error(pydantic.ValidationError):
        def errors(self):
            if isinstance(errors, BaseException):
                raise errors
            return errors

    error = Error.from_exception_data("Model", [])

    class Model:
        def model_dump(self, *, mode):
            return {}

        @classmethod
        def model_validate(cls, payload):
            raise error

    return Model()


@pytest.mark.parametrize("entry", ["render", "composition"])
@pytest.mark.parametrize("where", ROW_READING)
@pytest.mark.parametrize("kind", PASSING)
def test_reading_a_validation_error_lets_them_through(entry, where, kind):
    raised = kind("raised while the rows are read")
    model = rejecting(ROW_READING[where](raised))
    with pytest.raises(kind) as caught:
        if entry == "render":
            Prompt(DEFINITION).render(model)
        else:
            Composition().append(Prompt(DEFINITION), model)
    assert caught.value is raised


@pytest.mark.parametrize(
    "where, rows",
    [
        ("errors()", [("", "input validation failed (error detail withheld)")]),
        ("item lookup", [("", "validation error")]),
        ("location", [("", "m")]),
        ("location part", [("a.", "m")]),
    ],
)
def test_reading_a_validation_error_drops_ordinary_errors(where, rows):
    with pytest.raises(PromptValidationError) as caught:
        Prompt(DEFINITION).render(rejecting(ROW_READING[where](ValueError("ordinary"))))
    assert [(row.field, row.message) for row in caught.value.errors] == rows
