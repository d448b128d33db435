// Every bound the engine puts on what a template may do, in one place. A template is its
// author's code and a value is the caller's data: these keep either from taking the process
// down. Running time is not among them; the host's interruption hook answers for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velloquin::jinja {

// ---- parsing -----------------------------------------------------------------------------
// Statements, expressions and bracketed sub-expressions being parsed at once: minijinja's own
// parser limit, so the same templates parse.
inline constexpr int kMaxParseNesting = 150;
// Other recursion of the parser (else-chains, bracketed assignment targets) and the height of
// one expression tree (a chain of filters or operators nests without brackets): high enough for
// any template written by hand, low enough that evaluating and freeing a tree stays shallow.
inline constexpr int kMaxOtherParseNesting = 400;
inline constexpr std::uint32_t kMaxExpressionHeight = 400;
// Arguments of one call: far beyond any real call, short of letting one call's argument list
// grow without bound.
inline constexpr std::size_t kMaxArguments = 2000;

// ---- rendering ---------------------------------------------------------------------------
// Scopes alive at once: the root, each active `with` and loop, each level of loop recursion.
// minijinja's recursion limit, so the same recursive templates render.
inline constexpr std::size_t kMaxFrames = 500;
// Every recursive step of the parser, the analysis, the evaluator and the value walks also stops
// while this much of the thread's stack is left (base/stack_guard.h): the limits above count
// levels, and a thread with a small stack can run out before they are reached.

// ---- values ------------------------------------------------------------------------------
// Levels a walk over nested values (display, comparison) follows: as deep as data converted from
// Python may nest. Deeper parts print as "..." and compare by kind.
inline constexpr int kMaxValueNesting = 1000;
// Levels walked before the stack is asked about: the common shallow values never ask, and so
// few levels fit well within the stack's reserve.
inline constexpr int kUncheckedValueNesting = 8;
// Levels `tojson` writes before it fails ("cannot serialize to JSON").
inline constexpr std::size_t kMaxJsonNesting = 500;

// ---- what one render may build -----------------------------------------------------------
// Items in one sequence or map, bytes in one string, and bytes of output (each captured block's
// output as well): a render then holds at most a few GB, however its template is written. Every
// builder checks them as it grows (value/work_meter.h).
inline constexpr std::size_t kMaxItems = 10'000'000;
inline constexpr std::size_t kMaxStringBytes = 100'000'000;
inline constexpr std::size_t kMaxOutputBytes = 100'000'000;
// Items `range` makes: minijinja's limit, so a mistyped bound fails at once rather than building
// millions of numbers.
inline constexpr std::int64_t kMaxRangeItems = 100'000;

}  // namespace velloquin::jinja
