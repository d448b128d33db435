"""Models and error items for the tests of validation in Python, shared by the pytest suite and
the C++ binding tests (tests/cpp/python/validation_test.cpp imports this file)."""

import datetime

import pydantic


class Item(pydantic.BaseModel):
    name: str


class Basket(pydantic.BaseModel):
    items: list[Item]
    when: datetime.date = datetime.date(2024, 5, 1)


def raising_model(error, dumped=None):
    """A model instance whose class's model_validate raises `error`."""

    class Model:
        def model_dump(self, *, mode):
            assert mode == "json"
            return {} if dumped is None else dumped

        @classmethod
        def model_validate(cls, payload):
            raise error

    return Model()


def errors_returning(result):
    """A Pydantic validation error whose errors() gives `result` (or raises it)."""

    class Error(pydantic.ValidationError):
        def errors(self):
            if isinstance(result, BaseException):
                raise result
            return result

    return Error.from_exception_data("Model", [])


class Unprintable:
    def __str__(self):
        raise RuntimeError("no text")


class Location:
    """An iterable location whose second part cannot be retrieved."""

    def __iter__(self):
        yield "a"
        raise RuntimeError("lost part")


class StuckLocation:
    """An iterator whose every step raises: the location must still end."""

    def __iter__(self):
        return self

    def __next__(self):
        raise RuntimeError("stuck")


def broken_items():
    yield {"loc": ("a",), "msg": "kept?"}
    raise RuntimeError("mid-way")


def rows(error):
    """The (field, code, message) triples of an error's rows."""
    return [(row.field, row.code, row.message) for row in error.errors]
