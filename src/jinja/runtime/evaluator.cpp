/*
 * Renders a compiled body into a string by walking statements and expressions recursively. Names
 * are looked up in the innermost frame first, then the root value, then the environment's globals.
 * Frames live in a vector reserved to kMaxFrames, so pointers into locals stay valid. Each
 * statement and expression spends work on the meter, which also polls the host's interruption.
 * Errors take the line of the construct that raised them on the way out; the innermost one set
 * wins. Argument vectors are reused through spare_arguments_.
 */
#include "jinja/runtime/evaluator.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string_view>
#include <unordered_map>

#include "base/try.h"
#include "jinja/builtins/builtin_support.h"
#include "jinja/limits.h"
#include "jinja/runtime/environment.h"
#include "jinja/runtime/loop_object.h"
#include "jinja/syntax/ast_walk.h"
#include "jinja/value/value_ops.h"

namespace velloquin::jinja {

namespace {

// Gives an error without a location the line of the construct that raised it.
template <class R>
R located(R result, std::uint32_t line) {
  // Only an error without a template name is placed, so as it travels outward the innermost
  // construct's line is kept. The name is left empty here.
  if (!result.ok() && !result.error().template_name()) result.error().set_location("", line);
  return result;
}

Error at_line(Error error, std::uint32_t line) {
  if (!error.template_name()) error.set_location("", line);
  return error;
}

// This shared undefined is handed out by pointer wherever a lookup finds nothing.
const Value kUndefined;

// Bytes printed between two looks at the output's size.
constexpr std::size_t kPrintStride = 64 * 1024;

Result<void, Error> ask_interruption(void* interruption) {
  // This adapts Interruption::check to the meter's function-plus-context form.
  return static_cast<Interruption*>(interruption)->check();
}

// The work of a filter or test over these arguments: one unit, and the bulk of each.
std::size_t units_for(const Args& args) {
  // A filter whose piped value has a bulk of 100 and whose second argument has a bulk of 3 costs 1
  // + 100 + 3 = 104 units.
  std::size_t units = 1;
  for (const Value& arg : args.positional) units += bulk(arg);
  return units;
}

[[gnu::cold]] Error recursion_limit() {
  return invalid_operation("recursion limit exceeded");
}

BinaryOp to_binary(ArithOp op) {
  // eval_arith handles Pow and Concat itself, so it passes only the other operators here.
  switch (op) {
    case ArithOp::Add:
      return BinaryOp::Add;
    case ArithOp::Sub:
      return BinaryOp::Sub;
    case ArithOp::Mul:
      return BinaryOp::Mul;
    case ArithOp::Div:
      return BinaryOp::Div;
    case ArithOp::FloorDiv:
      return BinaryOp::FloorDiv;
    case ArithOp::Rem:
      return BinaryOp::Rem;
    case ArithOp::Pow:
    case ArithOp::Concat:
      break;
  }
  return BinaryOp::Pow;
}

// What a loop walks: a sequence's own items where it has them (shared, not copied), else the
// items iteration yields.
Result<std::shared_ptr<const std::vector<Value>>, Error> loop_items(const Value& iterable) {
  // A failure to iterate comes back from collect as an error.
  if (auto shared = iterable.shared_items()) return shared;
  VQ_TRY(std::vector<Value> items, collect(iterable));
  return std::make_shared<const std::vector<Value>>(std::move(items));
}

// The line an operation reports its errors on: the line of the last operand written before
// it, reading the expression as minijinja compiles it (the node first, then its
// operands in order). Literal lists and maps set no line of their own. `{{ 'a'\n ~ x }}`
// fails on line 2, and so does `{{ x\n ~ 'a' }}`.
bool sets_no_line(const Expr& e);

// Placing an error walks the failed expression, as tall as the parser allows; where the error
// is the stack running out, the walk stops at the line found so far.
std::uint32_t last_line(const Expr& e, std::uint32_t line) {
  // When the stack runs short, the walk stops and keeps the line found so far.
  if (stack_exhausted()) return line;
  if (sets_no_line(e)) return line;
  line = e.line;
  for_each_operand(e, [&](const Expr& operand) { line = last_line(operand, line); });
  return line;
}

bool sets_no_line(const Expr& e) {
  // A constant counts as setting no line only as an item of a list or map; a constant operand on
  // its own sets its line. Running short of stack answers false, which stops the recursion.
  if (stack_exhausted()) return false;
  auto literal = [](const ExprPtr& item) {
    return item->kind == ExprKind::Const || sets_no_line(*item);
  };
  if (e.kind == ExprKind::List) {
    const auto& items = static_cast<const ListExpr&>(e).items;
    return std::all_of(items.begin(), items.end(), literal);
  }
  if (e.kind == ExprKind::Map) {
    const auto& m = static_cast<const MapExpr&>(e);
    return std::all_of(m.keys.begin(), m.keys.end(), literal) &&
           std::all_of(m.values.begin(), m.values.end(), literal);
  }
  return false;
}

// Negation reports its own line; every other operation the line of its last operand.
std::uint32_t error_line(const Expr& e) {
  if (e.kind == ExprKind::Neg) return e.line;
  return last_line(e, e.line);
}

// `located` for an error of `expr`: its line is found by walking the expression, so only when
// there is an error to place.
template <class R>
R located(R result, const Expr& expr) {
  if (!result.ok() && !result.error().template_name()) {
    result.error().set_location("", error_line(expr));
  }
  return result;
}

bool unpackable(const Value& v) {
  // Sequences, maps and any object whose kind is not Plain can be unpacked. Anything else is
  // rejected before collect is tried.
  if (v.is_seq_like() || v.is_map()) return true;
  if (const Object* o = v.object_ptr()) return o->kind() != ValueKind::Plain;
  return false;
}

}  // namespace

// strict_ is read from the environment once, here. escape_ starts at the given mode, and
// initial_escape_ keeps it for `autoescape true`. The meter gets the interruption hook only when
// one is given, and print_mark_ starts one stride in.
Evaluator::Evaluator(const Environment& env, std::string_view template_name, AutoEscape escape,
                     Value root, Interruption* interruption)
    : env_(env),
      stack_(StackLimit::current()),
      name_(template_name),
      escape_(escape),
      initial_escape_(escape),
      strict_(env.undefined_behavior() == UndefinedBehavior::Strict),
      root_(std::move(root)),
      meter_(interruption != nullptr ? &ask_interruption : nullptr, interruption),
      print_mark_(kPrintStride) {
  // Frames never move (the stack is bounded), so lookups may hand out pointers into them.
  frames_.reserve(kMaxFrames);
  // The root frame holds top-level assignments; push_frame and run_loop add frames above it.
  frames_.emplace_back();
}

UndefinedBehavior Evaluator::undefined_behavior() const {
  return env_.undefined_behavior();
}

const Function* Evaluator::find_filter(std::string_view name) const {
  return env_.filters().find(name);
}

const TestFunction* Evaluator::find_test(std::string_view name) const {
  return env_.tests().find(name);
}

std::vector<std::string> Evaluator::filter_names() const {
  return env_.filters().names();
}
std::vector<std::string> Evaluator::test_names() const {
  return env_.tests().names();
}
std::vector<std::string> Evaluator::global_names() const {
  return env_.global_names();
}

std::vector<std::pair<std::string, Value>> Evaluator::visible_variables() const {
  // Later sources overwrite earlier ones: the root map first, then frames from outermost to
  // innermost, so inner names shadow outer ones. std::map keeps the result sorted. Non-string root
  // keys and globals are left out.
  std::map<std::string, Value, std::less<>> seen;
  if (const Map* m = root_.map_data()) {
    for (const auto& [k, v] : m->entries()) {
      if (k.is_string()) seen[std::string(k.str())] = v;
    }
  }
  for (const auto& frame : frames_) {
    // Each loop frame writes "loop", so the innermost loop's object is the one shown.
    if (frame.loop_object != nullptr) seen["loop"] = frame.loop;
    for (const auto& [k, v] : frame.locals) seen[std::string(k)] = v;
  }
  return {seen.begin(), seen.end()};
}

// --- scopes ---------------------------------------------------------------------------------

Result<void, Error> Evaluator::push_frame() {
  // push_frame returns an error at the bound; each successful push_frame is paired with pop_frame.
  if (frames_.size() >= kMaxFrames) return err(recursion_limit());
  frames_.emplace_back();
  return {};
}

// scratch is filled only when an object root computes the attribute. Every other result points
// into a frame, the root map, the globals or kUndefined, and stays valid only while those are
// unchanged.
const Value* Evaluator::lookup_ref(std::string_view name, Value& scratch) const {
  for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
    if (const Value* value = frame->locals.find(name)) return value;
    // Within one frame, a local named loop is found before the loop object.
    if (frame->loop_object != nullptr && name == "loop") return &frame->loop;
  }
  if (const Map* m = root_.map_data()) {
    if (const Value* v = m->find(name)) return v;
  } else if (const Object* o = root_.object_ptr()) {
    scratch = o->get_attr(name);
    if (!scratch.is_undefined()) return &scratch;
  }
  if (const Value* g = env_.globals().find(name)) return g;
  return &kUndefined;
}

// Names, constants and attribute chains are resolved without copying. Other kinds are evaluated
// into scratch, so the caller must keep scratch alive while it uses the pointer.
Result<const Value*, Error> Evaluator::eval_ref(const Expr& expr, Value& scratch) {
  switch (expr.kind) {
    case ExprKind::Var:
      return lookup_ref(static_cast<const VarExpr&>(expr).name, scratch);
    case ExprKind::Const:
      return &static_cast<const ConstExpr&>(expr).value;
    case ExprKind::GetAttr: {
      auto found = get_attr_ref(static_cast<const GetAttrExpr&>(expr), scratch);
      // This path does not go through eval, so its error is placed here with the line walk.
      if (!found.ok() && !found.error().template_name())
        found.error().set_location("", error_line(expr));
      return found;
    }
    default:
      break;
  }
  VQ_TRY(scratch, eval(expr));
  return static_cast<const Value*>(&scratch);
}

Result<const Value*, Error> Evaluator::get_attr_ref(const GetAttrExpr& g, Value& scratch) {
  // Attribute chains recurse through eval_ref and get_attr_ref without passing eval_inner, so the
  // stack is checked here as well.
  if (stack_.reached()) [[unlikely]]
    return err(recursion_limit());
  VQ_TRY(const Value* base, eval_ref(*g.object, scratch));
  // A map that lives outside `scratch` (in a variable, a constant, an enclosing value) outlives
  // this expression: its entry is used where it is.
  if (const Map* m = base->map_data(); m != nullptr && base != &scratch) {
    // A missing key in such a map gives undefined, not an error.
    const Value* v = m->find(g.name);
    return v != nullptr ? v : &kUndefined;
  }
  // get_attr finishes before scratch is assigned, so a base held in scratch is still intact while
  // it is read.
  VQ_TRY(scratch, get_attr(*base, g.name));
  return static_cast<const Value*>(&scratch);
}

Value Evaluator::lookup(std::string_view name) const {
  // This follows the same order as lookup_ref but returns a copy, which stays valid after the
  // frames change.
  for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
    if (const Value* value = frame->locals.find(name)) return *value;
    if (frame->loop_object != nullptr && name == "loop") return frame->loop;
  }
  if (const Map* m = root_.map_data()) {
    if (const Value* v = m->find(name)) return *v;
  } else if (const Object* o = root_.object_ptr()) {
    Value v = o->get_attr(name);
    if (!v.is_undefined()) return v;
  }
  if (const Value* g = env_.globals().find(name)) return *g;
  return Value();
}

void Evaluator::assign(std::string_view name, Value value) {
  // An assignment always goes to the innermost frame. Inside a `with` or a loop body it is
  // therefore dropped when that frame goes.
  frames_.back().locals.set(name, std::move(value));
}

Result<void, Error> Evaluator::bind(const Target& target, const Value& value) {
  // Tuple targets unpack pairwise and recurse, so (a, (b, c)) bound to [1, [2, 3]] sets a=1, b=2,
  // c=3.
  switch (target.kind) {
    case Target::Kind::Name:
      assign(target.name, value);
      return {};
    case Target::Kind::Attr: {
      VQ_TRY(Value object, eval(*target.object));
      Object* o = object.object_ptr();
      if (o == nullptr) {
        return err(at_line(invalid_operation("can only assign to namespaces, not " +
                                             std::string(kind_name(object.kind()))),
                           target.line));
      }
      return located(o->set_attr(target.name, value), target.line);
    }
    case Target::Kind::Tuple: {
      if (stack_.reached()) [[unlikely]]
        return err(at_line(recursion_limit(), target.line));
      if (!unpackable(value)) {
        return err(at_line(Error(ErrorKind::CannotUnpack, "value is not iterable"), target.line));
      }
      auto items = collect(value);
      if (!items.ok()) return err(at_line(std::move(items).error(), target.line));
      // For example, binding (a, b) to [1, 2, 3] fails with "sequence of wrong length (expected 2,
      // got 3)".
      if (items->size() != target.items.size()) {
        return err(at_line(
            Error(ErrorKind::CannotUnpack, "sequence of wrong length (expected " +
                                               std::to_string(target.items.size()) + ", got " +
                                               std::to_string(items->size()) + ")"),
            target.line));
      }
      for (std::size_t i = 0; i < target.items.size(); ++i) {
        VQ_CHECK(bind(target.items[i], (*items)[i]));
      }
      return {};
    }
  }
  return {};
}

// --- undefined handling ---------------------------------------------------------------------

Result<void, Error> Evaluator::check_defined(const Value& value) const {
  // The silent undefined that an if-expression with no else gives passes even in strict mode.
  if (strict_ && value.is_undefined() && !value.is_silent_undefined()) {
    return err(undefined_error());
  }
  return {};
}

Result<bool, Error> Evaluator::truth(const Value& value) const {
  VQ_CHECK(check_defined(value));
  return value.truthy();
}

// This keeps the claim made in account_past_check true.
static_assert(kBoundedBulk > kCheckInterval);

Result<void, Error> Evaluator::account_past_check(const Value& made) {
  // A value beyond the bounds has more bulk than a whole interval, so it always comes here.
  if (bulk(made) >= kBoundedBulk) VQ_CHECK(within_bounds(made));
  return meter_.checkpoint();
}

Result<void, Error> Evaluator::account_output(const std::string& out) {
  // The output size limit is checked exactly on every call, whatever the stride.
  if (out.size() > kMaxOutputBytes) return err(output_too_large());
  // The mark may come from another buffer (a captured block's) longer than this one.
  const std::size_t looked_at = print_mark_ - kPrintStride;
  // The growth since the last look is charged. Say the last look saw 1000 bytes, so the mark is
  // 1000 plus the stride: at 5000 bytes, 4000 are charged. A buffer shorter than the last look is
  // charged one full stride.
  const std::size_t grown = out.size() > looked_at ? out.size() - looked_at : kPrintStride;
  print_mark_ = out.size() + kPrintStride;
  return spend(grown / kBytesPerUnit);
}

// --- statements -----------------------------------------------------------------------------

Result<void, Error> Evaluator::render(const Body& body, std::string& out) {
  return render_body(body, out);
}

Result<void, Error> Evaluator::render_body(const Body& body, std::string& out) {
  if (stack_.reached()) [[unlikely]]
    return err(recursion_limit());
  // A step for the body and one for each of its statements, spent before they run.
  if (!meter_.take(1 + body.size())) [[unlikely]] {
    auto asked = meter_.checkpoint();
    if (!asked.ok() && !body.empty()) asked.error().set_location("", body.front()->line);
    VQ_CHECK(std::move(asked));
  }
  for (const auto& stmt : body) {
    if (stmt->kind == StmtKind::Text) {
      // Text statements are appended straight away, because appending cannot fail.
      out += static_cast<const TextStmt&>(*stmt).text;
      continue;
    }
    auto result = render_stmt(*stmt, out);
    // A walk that cannot fail (a comparison, a display) gives up with a made-up result once the
    // host has said stop: the statement that ran it fails in its place.
    if (!result.ok() || meter_.stopped()) [[unlikely]] {
      if (result.ok()) result = err(meter_.stop_error());
      if (!result.error().template_name()) result.error().set_location("", stmt->line);
      return result;
    }
  }
  return {};
}

Value Evaluator::capture_value(std::string text) const {
  // Captured output is marked safe whenever escaping is on, because it was already escaped while
  // it was rendered and must not be escaped twice.
  return escape_ == AutoEscape::None ? Value(std::move(text)) : Value::safe_string(std::move(text));
}

Result<void, Error> Evaluator::emit(const Value& value, std::string& out) {
  if (value.is_undefined()) {
    // An undefined fails here in strict mode. Otherwise it prints nothing, except under JSON
    // escaping.
    VQ_CHECK(check_defined(value));
    // JSON has a text for nothing, so an undefined the engine lets through prints as null.
    if (escape_ != AutoEscape::Json) return {};
  }
  if (escape_ == AutoEscape::None || value.is_safe()) {
    value.display(out);
  } else {
    VQ_CHECK(write_escaped(out, escape_, value));
  }
  return printed(out);
}

Result<void, Error> Evaluator::render_stmt(const Stmt& stmt, std::string& out) {
  switch (stmt.kind) {
    case StmtKind::Text:
      out += static_cast<const TextStmt&>(stmt).text;
      return {};
    case StmtKind::Emit:
      return render_emit(static_cast<const EmitStmt&>(stmt), out);
    case StmtKind::For:
      return render_for(static_cast<const ForStmt&>(stmt), out);
    case StmtKind::If:
      return render_if(static_cast<const IfStmt&>(stmt), out);
    case StmtKind::With:
      return render_with(static_cast<const WithStmt&>(stmt), out);
    case StmtKind::Set:
      return render_set(static_cast<const SetStmt&>(stmt));
    case StmtKind::SetBlock:
      return render_set_block(static_cast<const SetBlockStmt&>(stmt));
    case StmtKind::FilterBlock:
      return render_filter_block(static_cast<const FilterBlockStmt&>(stmt), out);
    case StmtKind::AutoEscape:
      return render_autoescape(static_cast<const AutoEscapeStmt&>(stmt), out);
    case StmtKind::Do: {
      VQ_TRY(Value ignored, eval(*static_cast<const DoStmt&>(stmt).call));
      (void)ignored;
      return {};
    }
    case StmtKind::Wrapped:
      return render_wrapped(static_cast<const WrappedStmt&>(stmt), out);
  }
  return {};
}

Result<void, Error> Evaluator::render_emit(const EmitStmt& stmt, std::string& out) {
  // scratch outlives emit, so the pointer from eval_ref stays valid while it is printed.
  Value scratch;
  VQ_TRY(const Value* v, eval_ref(*stmt.expr, scratch));
  return located(emit(*v, out), *stmt.expr);
}

Result<void, Error> Evaluator::render_set(const SetStmt& stmt) {
  VQ_TRY(Value v, eval(*stmt.value));
  return bind(stmt.target, v);
}

Result<void, Error> Evaluator::render_set_block(const SetBlockStmt& stmt) {
  std::string captured;
  // The body renders into its own buffer under the current escaping. The captured value,
  // optionally passed through the block's filter as its piped input, is then bound to the target.
  VQ_CHECK(render_body(stmt.body, captured));
  Value v = capture_value(std::move(captured));
  if (stmt.filter) {
    VQ_TRY(v, eval_filter(static_cast<const FilterExpr&>(*stmt.filter), &v));
  }
  return bind(stmt.target, v);
}

Result<void, Error> Evaluator::render_filter_block(const FilterBlockStmt& stmt, std::string& out) {
  std::string captured;
  // The captured body is the filter's piped value; the filter's result is emitted like an ordinary
  // expression.
  VQ_CHECK(render_body(stmt.body, captured));
  Value body = capture_value(std::move(captured));
  VQ_TRY(Value v, eval_filter(static_cast<const FilterExpr&>(*stmt.filter), &body));
  return emit(v, out);
}

Result<void, Error> Evaluator::render_if(const IfStmt& stmt, std::string& out) {
  for (const auto& branch : stmt.branches) {
    Value scratch;
    VQ_TRY(const Value* cond, eval_ref(*branch.cond, scratch));
    // Conditions are tried in order and the first true one wins. In strict mode an undefined
    // condition fails on that condition's line.
    VQ_TRY(bool taken, located(truth(*cond), *branch.cond));
    if (taken) return render_body(branch.body, out);
  }
  return render_body(stmt.else_body, out);
}

Result<void, Error> Evaluator::render_with(const WithStmt& stmt, std::string& out) {
  // The assignments run in order inside the new frame, so a later expression sees the names bound
  // before it.
  VQ_CHECK(push_frame());
  auto result = [&]() -> Result<void, Error> {
    for (const auto& [target, expr] : stmt.assignments) {
      VQ_TRY(Value v, eval(*expr));
      VQ_CHECK(bind(target, v));
    }
    return render_body(stmt.body, out);
  }();
  // The lambda's result is kept, so the frame is popped on failure as well as on success.
  pop_frame();
  return result;
}

Result<void, Error> Evaluator::render_autoescape(const AutoEscapeStmt& stmt, std::string& out) {
  // The strings "html", "json" and "none" choose a mode, and any other string fails. true picks
  // the starting mode, or Html when that was none. Every other value turns escaping off.
  VQ_TRY(Value v, eval(*stmt.enabled));
  AutoEscape mode = AutoEscape::None;
  if (v.is_string()) {
    const std::string_view s = v.str();
    if (s == "html") {
      mode = AutoEscape::Html;
    } else if (s == "json") {
      mode = AutoEscape::Json;
    } else if (s != "none") {
      return err(invalid_operation("invalid value to autoescape tag"));
    }
  } else if (values_equal(v, Value(true))) {
    mode = initial_escape_ == AutoEscape::None ? AutoEscape::Html : initial_escape_;
  }
  const AutoEscape saved = escape_;
  escape_ = mode;
  auto result = render_body(stmt.body, out);
  // The enclosing mode is restored whether or not the body failed.
  escape_ = saved;
  return result;
}

Result<void, Error> Evaluator::render_for(const ForStmt& stmt, std::string& out) {
  VQ_TRY(Value iterable, eval(*stmt.iter));
  // In strict mode an undefined iterable fails on its own line before the items are collected.
  VQ_CHECK(located(check_defined(iterable), *stmt.iter));
  auto collected = loop_items(iterable);
  if (!collected.ok()) return err(at_line(std::move(collected).error(), stmt.iter->line));
  std::shared_ptr<const std::vector<Value>> shared = std::move(collected).value();
  bool length_known = known_length(iterable).has_value();

  if (stmt.filter) {
    // The condition sees the loop variables but still the enclosing `loop`.
    VQ_CHECK(push_frame());
    std::vector<Value> kept;
    auto filtered = [&]() -> Result<void, Error> {
      for (const auto& item : *shared) {
        VQ_CHECK(spend(1));
        frames_.back().locals.clear();
        VQ_CHECK(bind(stmt.target, item));
        VQ_TRY(Value cond, eval(*stmt.filter));
        VQ_TRY(bool keep, located(truth(cond), *stmt.filter));
        if (keep) kept.push_back(item);
      }
      return {};
    }();
    pop_frame();
    VQ_CHECK(filtered);
    shared = std::make_shared<const std::vector<Value>>(std::move(kept));
    // After filtering, the kept list is complete, so its length is known and counts only kept
    // items.
    length_known = true;
  }

  // An empty list, whether empty from the start or after filtering, renders the else body.
  if (shared->empty()) return render_body(stmt.else_body, out);

  std::uint32_t depth0 = 0;
  // Only the nearest enclosing loop is looked at. A loop nested inside a recursive loop at depth0
  // 2 starts at 3; any other loop starts at 0.
  for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
    if (frame->loop_object != nullptr) {
      if (frame->loop_object->stmt().recursive) depth0 = frame->loop_object->depth0() + 1;
      break;
    }
  }
  return run_loop(stmt, std::move(shared), length_known, depth0, out);
}

Result<void, Error> Evaluator::run_loop(const ForStmt& stmt,
                                        std::shared_ptr<const std::vector<Value>> items,
                                        bool length_known, std::uint32_t depth0, std::string& out) {
  // run_loop pushes its frame directly, not through push_frame, so it checks the frame bound
  // itself.
  if (frames_.size() >= kMaxFrames) return err(at_line(recursion_limit(), stmt.line));
  auto loop = std::make_shared<LoopObject>(stmt, depth0);
  loop->start(items, length_known);
  frames_.emplace_back();
  const std::size_t frame_index = frames_.size() - 1;
  frames_[frame_index].loop = Value::object(loop);
  frames_[frame_index].loop_object = loop.get();
  auto result = [&]() -> Result<void, Error> {
    for (std::size_t i = 0; i < items->size(); ++i) {
      // The index is set before the target is bound, so loop fields match the current item.
      loop->set_index(i);
      // Locals are cleared on each pass, so a `set` in the body does not carry over to the next
      // item.
      frames_[frame_index].locals.clear();
      VQ_CHECK(bind(stmt.target, (*items)[i]));
      VQ_CHECK(render_body(stmt.body, out));
      VQ_CHECK(printed(out));
    }
    return {};
  }();
  // Resizing to frame_index drops the loop frame and anything left above it.
  frames_.resize(frame_index);
  return result;
}

ValueResult Evaluator::recurse(const LoopObject& loop, const Args& args) {
  // The argument count comes first, whatever the loop; keyword arguments count as one map.
  if (args.positional.size() + (args.has_kwargs ? 1 : 0) != 1) {
    return err(invalid_operation("loop() takes one argument"));
  }
  if (!loop.stmt().recursive) {
    return err(invalid_operation("cannot recurse outside of recursive loop"));
  }
  const Value iterable = args.has_kwargs ? args.kwargs_map() : args.positional[0];
  VQ_CHECK(check_defined(iterable));
  auto items = loop_items(iterable);
  // Any failure to collect the items is reported with the same fixed message.
  if (!items.ok()) return err(invalid_operation("cannot recurse because of non-iterable value"));
  auto shared = std::move(items).value();
  const bool length_known = known_length(iterable).has_value();
  std::string captured;
  // The same body renders one level deeper into its own buffer, and that buffer comes back as a
  // captured value.
  VQ_CHECK(run_loop(loop.stmt(), std::move(shared), length_known, loop.depth0() + 1, captured));
  return capture_value(std::move(captured));
}

// --- expressions ----------------------------------------------------------------------------

ValueResult Evaluator::eval(const Expr& expr) {
  // When the meter says a check is due, eval_after_check asks it before evaluating. Errors that
  // leave here without a location get the line from error_line.
  ValueResult result = meter_.step() ? eval_after_check(expr) : eval_inner(expr);
  if (!result.ok() && !result.error().template_name())
    result.error().set_location("", error_line(expr));
  return result;
}

ValueResult Evaluator::eval_after_check(const Expr& expr) {
  VQ_CHECK(meter_.checkpoint());
  return eval_inner(expr);
}

// Each kind is its own function: only the one in use sits on the stack, which keeps the
// frames of deep recursion (loop recursion, nested expressions) small.
ValueResult Evaluator::eval_inner(const Expr& expr) {
  // Every kind passes through here, so this single check bounds expression recursion.
  if (stack_.reached()) [[unlikely]]
    return err(recursion_limit());
  switch (expr.kind) {
    case ExprKind::Const:
      return static_cast<const ConstExpr&>(expr).value;
    case ExprKind::Var:
      return lookup(static_cast<const VarExpr&>(expr).name);
    case ExprKind::List:
      return eval_list(static_cast<const ListExpr&>(expr));
    case ExprKind::Map:
      return eval_map(static_cast<const MapExpr&>(expr));
    case ExprKind::Neg:
    case ExprKind::Not:
      return eval_unary(static_cast<const UnaryExpr&>(expr));
    case ExprKind::Arith:
      return eval_arith(static_cast<const ArithExpr&>(expr));
    case ExprKind::And:
    case ExprKind::Or:
      return eval_logic(static_cast<const LogicExpr&>(expr));
    case ExprKind::Compare:
      return eval_compare(static_cast<const CompareExpr&>(expr));
    case ExprKind::Cond:
      return eval_cond(static_cast<const CondExpr&>(expr));
    case ExprKind::GetAttr:
      return eval_get_attr(static_cast<const GetAttrExpr&>(expr));
    case ExprKind::GetItem:
      return eval_get_item(static_cast<const GetItemExpr&>(expr));
    case ExprKind::Slice:
      return eval_slice(static_cast<const SliceExpr&>(expr));
    case ExprKind::Call:
      return eval_call(static_cast<const CallExpr&>(expr));
    case ExprKind::Filter:
      return eval_filter(static_cast<const FilterExpr&>(expr), nullptr);
    case ExprKind::Test:
      return eval_test(static_cast<const TestExpr&>(expr));
  }
  return Value();
}

ValueResult Evaluator::eval_list(const ListExpr& list) {
  std::vector<Value> items;
  items.reserve(list.items.size());
  for (const auto& item : list.items) {
    VQ_TRY(Value v, eval(*item));
    items.push_back(std::move(v));
  }
  return Value::seq(std::move(items));
}

ValueResult Evaluator::eval_map(const MapExpr& map) {
  MapEntries entries;
  entries.reserve(map.keys.size());
  for (std::size_t i = 0; i < map.keys.size(); ++i) {
    VQ_TRY(Value k, eval(*map.keys[i]));
    VQ_TRY(Value v, eval(*map.values[i]));
    entries.emplace_back(std::move(k), std::move(v));
  }
  return Value::map(std::move(entries));
}

ValueResult Evaluator::eval_unary(const UnaryExpr& expr) {
  VQ_TRY(Value v, eval(*expr.operand));
  if (expr.kind == ExprKind::Neg) return neg(v);
  VQ_TRY(bool t, truth(v));
  return Value(!t);
}

ValueResult Evaluator::eval_cond(const CondExpr& c) {
  VQ_TRY(Value cond, eval(*c.cond));
  VQ_TRY(bool taken, located(truth(cond), *c.cond));
  if (taken) return eval(*c.then);
  if (c.otherwise) return eval(*c.otherwise);
  // With no else branch, a false condition gives the silent undefined, which strict mode still
  // accepts.
  return Value::silent_undefined();
}

ValueResult Evaluator::eval_get_attr(const GetAttrExpr& g) {
  Value scratch;
  VQ_TRY(const Value* v, get_attr_ref(g, scratch));
  // The pointer cannot outlive this call, so the value is returned out of scratch or copied from
  // where it lives.
  if (v == &scratch) return scratch;
  return *v;
}

ValueResult Evaluator::eval_get_item(const GetItemExpr& g) {
  Value scratch;
  VQ_TRY(const Value* base, eval_ref(*g.object, scratch));
  Value key_scratch;
  VQ_TRY(const Value* key, eval_ref(*g.index, key_scratch));
  // A character of a string is found through the offsets the string keeps: no walk to charge.
  return get_item(*base, *key);
}

ValueResult Evaluator::eval_slice(const SliceExpr& s) {
  Value base_scratch;
  VQ_TRY(const Value* base, eval_ref(*s.object, base_scratch));
  Value scratch[3];
  const Value* parts[3] = {&kUndefined, &kUndefined, &kUndefined};
  const Expr* exprs[3] = {s.start.get(), s.stop.get(), s.step.get()};
  for (int i = 0; i < 3; ++i) {
    if (exprs[i] != nullptr) {
      VQ_TRY(parts[i], eval_ref(*exprs[i], scratch[i]));
    }
  }
  // Unlike other uses, slicing rejects the silent undefined too.
  if (strict_ && base->is_undefined()) return err(undefined_error());
  // A sequence is collected whole; a string is cut where the offsets it keeps say, touching only
  // what the result holds, which is charged below.
  if (!base->is_string()) VQ_CHECK(spend(bulk(*base)));
  ValueResult result = slice(*base, *parts[0], *parts[1], *parts[2]);
  // Only the result's own bulk is charged here; a sequence base was charged above.
  if (result.ok()) VQ_CHECK(account(0, *result));
  return result;
}

ValueResult Evaluator::eval_arith(const ArithExpr& expr) {
  VQ_TRY(Value left, eval(*expr.left));
  VQ_TRY(Value right, eval(*expr.right));
  ValueResult result = [&]() -> ValueResult {
    switch (expr.op) {
      case ArithOp::Concat:
        // Concatenation checks both operands for strict undefined; the other operators are not
        // checked here.
        VQ_CHECK(check_defined(left));
        VQ_CHECK(check_defined(right));
        return concat(left, right);
      case ArithOp::Pow:
        return pow(left, right);
      default:
        return binary_op(to_binary(expr.op), left, right);
    }
  }();
  if (result.ok()) VQ_CHECK(account(0, *result));
  return result;
}

ValueResult Evaluator::eval_logic(const LogicExpr& expr) {
  VQ_TRY(Value left, eval(*expr.left));
  VQ_TRY(bool left_true, located(truth(left), expr.left->line));
  if (expr.kind == ExprKind::Or) {
    // Or returns the operand itself, not a bool: `0 or 'x'` gives 'x', and `'a' or x` gives 'a'
    // without evaluating x.
    if (left_true) return left;
    return eval(*expr.right);
  }
  if (expr.both_constant) {
    // Literal operands are folded when compiled: a falsy result becomes `false`. Operands
    // that fail to fold keep the ordinary short-circuit.
    auto right = eval(*expr.right);
    if (right.ok()) {
      // For example, `1 and 0` gives false rather than 0, and `0 and 1` also gives false.
      if (left_true && right->truthy()) return right;
      return Value(false);
    }
    if (!left_true) return left;
    return right;
  }
  if (!left_true) return left;
  return eval(*expr.right);
}

ValueResult Evaluator::eval_compare(const CompareExpr& expr) {
  // The two slots alternate, so the previous right operand, now the left, stays valid while the
  // next operand is evaluated into the other slot. In `1 < x < 3`, x is evaluated once, and the
  // chain stops at the first false link.
  Value scratch[2];
  int slot = 0;
  VQ_TRY(const Value* left, eval_ref(*expr.first, scratch[slot]));
  for (const auto& [op, operand] : expr.rest) {
    slot ^= 1;
    VQ_TRY(const Value* right, eval_ref(*operand, scratch[slot]));
    VQ_CHECK(check_defined(*left));
    VQ_CHECK(check_defined(*right));
    // Comparing walks both operands, at most.
    VQ_CHECK(spend(bulk(*left) + bulk(*right)));
    bool result = false;
    switch (op) {
      case CompareKind::Eq:
        result = compare(CompareOp::Eq, *left, *right);
        break;
      case CompareKind::Ne:
        result = compare(CompareOp::Ne, *left, *right);
        break;
      case CompareKind::Lt:
        result = compare(CompareOp::Lt, *left, *right);
        break;
      case CompareKind::Le:
        result = compare(CompareOp::Le, *left, *right);
        break;
      case CompareKind::Gt:
        result = compare(CompareOp::Gt, *left, *right);
        break;
      case CompareKind::Ge:
        result = compare(CompareOp::Ge, *left, *right);
        break;
      case CompareKind::In:
      case CompareKind::NotIn: {
        // The right operand is the container: 'a' in 'abc' calls contains('abc', 'a'). The search
        // is charged after it runs, on top of the comparison charge above.
        VQ_TRY(bool found, contains(*right, *left));
        VQ_CHECK(spend(1 + bulk(*right)));
        result = op == CompareKind::In ? found : !found;
        break;
      }
    }
    if (!result) return Value(false);
    left = right;
  }
  return Value(true);
}

Args Evaluator::fresh_args() {
  Args args;
  // A recycled vector keeps its capacity, which saves an allocation on each call.
  if (!spare_arguments_.empty()) {
    args.positional = std::move(spare_arguments_.back());
    spare_arguments_.pop_back();
  }
  return args;
}

void Evaluator::recycle(Args& args) {
  // Long splatted lists are not worth keeping around.
  constexpr std::size_t kMaxSpareCapacity = 16;
  // Vectors with a capacity above 16 are dropped. Keyword lists are never recycled.
  if (args.positional.capacity() > kMaxSpareCapacity) return;
  args.positional.clear();
  spare_arguments_.push_back(std::move(args.positional));
}

namespace {

// A keyword given again, by name or spread from a map, replaces the earlier value in its place,
// as a later key does in a map literal. Linear in the number of keywords.
void merge_repeated_keywords(std::vector<std::pair<std::string, Value>>& kwargs) {
  // For example, f(a=1, b=2, a=3) leaves a=3 in the first slot and b=2 in the second.
  if (kwargs.size() < 2) return;
  constexpr std::size_t kScanned = 8;  // up to this many, a scan beats building an index
  std::unordered_map<std::string_view, std::size_t> placed;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < kwargs.size(); ++i) {
    std::size_t earlier = kept;
    if (kwargs.size() <= kScanned) {
      for (std::size_t j = 0; j < kept; ++j) {
        // Kept names are unique, so at most one j matches.
        if (kwargs[j].first == kwargs[i].first) earlier = j;
      }
    } else if (auto found = placed.find(kwargs[i].first); found != placed.end()) {
      earlier = found->second;
    }
    if (earlier != kept) {
      kwargs[earlier].second = std::move(kwargs[i].second);
      continue;
    }
    if (i != kept) kwargs[kept] = std::move(kwargs[i]);
    // Placed entries never move again, so the view of the name stays valid.
    if (kwargs.size() > kScanned) placed.emplace(kwargs[kept].first, kept);
    ++kept;
  }
  kwargs.erase(kwargs.begin() + static_cast<std::ptrdiff_t>(kept), kwargs.end());
}

}  // namespace

Result<void, Error> Evaluator::eval_args(const std::vector<Arg>& args, Args& out) {
  out.positional.reserve(out.positional.size() + args.size());
  for (const auto& arg : args) {
    if (arg.kind == ArgKind::Positional) {
      // A positional argument is copied only when it lives outside scratch; a value held in
      // scratch is moved.
      Value scratch;
      VQ_TRY(const Value* v, eval_ref(*arg.value, scratch));
      if (v == &scratch)
        out.positional.push_back(std::move(scratch));
      else
        out.positional.push_back(*v);
      continue;
    }
    VQ_TRY(Value v, eval(*arg.value));
    switch (arg.kind) {
      case ArgKind::Positional:
        out.positional.push_back(std::move(v));
        break;
      case ArgKind::Keyword:
        out.kwargs.emplace_back(std::string(arg.name), std::move(v));
        out.has_kwargs = true;
        break;
      case ArgKind::Splat: {
        // A splat that cannot be iterated fails on the splatted expression's line.
        VQ_TRY(std::vector<Value> items, located(collect(v), arg.value->line));
        for (auto& item : items) out.positional.push_back(std::move(item));
        break;
      }
      case ArgKind::KeywordSplat: {
        const Map* m = v.map_data();
        if (m == nullptr) {
          return err(
              at_line(invalid_operation("attempted to apply keyword arguments from non map (got " +
                                        std::string(kind_name(v.kind())) + ")"),
                      arg.value->line));
        }
        for (const auto& [k, value] : m->entries()) {
          // Map keys that are not strings become their display text, so **{1: 'x'} passes a
          // keyword named "1".
          out.kwargs.emplace_back(k.is_string() ? std::string(k.str()) : k.to_display_string(),
                                  value);
        }
        out.has_kwargs = true;
        break;
      }
    }
  }
  // Repeated keywords are merged once all arguments are in, so a later spread map overrides an
  // earlier named keyword.
  merge_repeated_keywords(out.kwargs);
  return {};
}

ValueResult Evaluator::eval_call(const CallExpr& expr) {
  const Expr& callee = *expr.callee;
  if (callee.kind == ExprKind::Var) {
    const std::string_view name = static_cast<const VarExpr&>(callee).name;
    // super is rejected by name, before any arguments are evaluated.
    if (name == "super") return err(invalid_operation("cannot super outside of block"));
    Args args = fresh_args();
    // The arguments are evaluated before the function is looked up, so an argument error wins over
    // an unknown name.
    VQ_CHECK(eval_args(expr.args, args));
    Value function = lookup(name);
    if (function.is_undefined()) {
      return err(Error(ErrorKind::UnknownFunction, std::string(name) + " is unknown"));
    }
    ValueResult result = call_value(*this, function, args);
    recycle(args);
    // A call costs one unit plus the result's bulk.
    if (result.ok()) VQ_CHECK(account(1, *result));
    return result;
  }
  if (callee.kind == ExprKind::GetAttr) {
    const auto& method = static_cast<const GetAttrExpr&>(callee);
    // A method is called by name through call_method on the evaluated base; the attribute is never
    // fetched as a value.
    VQ_TRY(Value base, eval(*method.object));
    Args args = fresh_args();
    VQ_CHECK(eval_args(expr.args, args));
    ValueResult result = call_method(*this, base, method.name, args);
    recycle(args);
    if (result.ok()) VQ_CHECK(account(1, *result));
    return result;
  }
  VQ_TRY(Value function, eval(callee));
  Args args = fresh_args();
  VQ_CHECK(eval_args(expr.args, args));
  ValueResult result = call_value(*this, function, args);
  recycle(args);
  if (result.ok()) VQ_CHECK(account(1, *result));
  return result;
}

const Function* Evaluator::resolve_filter(const FilterExpr& expr) const {
  const FilterTable& table = env_.filters();
  // A filter added to the environment shadows the builtin. Otherwise the builtin bound at compile
  // time is used, or one found by name.
  if (const Function* added = table.find_added(expr.name)) return added;
  return expr.builtin != nullptr ? expr.builtin : table.find_builtin(expr.name);
}

const TestFunction* Evaluator::resolve_test(const TestExpr& expr) const {
  const TestTable& table = env_.tests();
  if (const TestFunction* added = table.find_added(expr.name)) return added;
  return expr.builtin != nullptr ? expr.builtin : table.find_builtin(expr.name);
}

ValueResult Evaluator::eval_filter(const FilterExpr& expr, const Value* captured) {
  // A chain of filters recurses here directly, without going through eval, so the stack is checked
  // here.
  if (stack_.reached()) [[unlikely]]
    return err(recursion_limit());
  Args args = fresh_args();
  // The piped value is the filter's object when it has one. A filter block with no object pipes in
  // the captured body. With neither, an undefined value is piped in.
  if (expr.object) {
    if (expr.object->kind == ExprKind::Filter) {
      VQ_TRY(Value input, eval_filter(static_cast<const FilterExpr&>(*expr.object), captured));
      args.positional.push_back(std::move(input));
    } else {
      Value scratch;
      VQ_TRY(const Value* input, eval_ref(*expr.object, scratch));
      if (input == &scratch)
        args.positional.push_back(std::move(scratch));
      else
        args.positional.push_back(*input);
    }
  } else if (captured != nullptr) {
    args.positional.push_back(*captured);
  } else {
    args.positional.emplace_back();
  }
  VQ_CHECK(eval_args(expr.args, args));
  const Function* filter = resolve_filter(expr);
  if (filter == nullptr) {
    return err(at_line(Error(ErrorKind::UnknownFilter, "filter " + expr.name + " is unknown"),
                       error_line(expr)));
  }
  ValueResult result = located((*filter)(*this, args), expr);
  // The units are counted before recycle clears the arguments.
  if (result.ok()) VQ_CHECK(account(units_for(args), *result));
  recycle(args);
  return result;
}

ValueResult Evaluator::eval_test(const TestExpr& expr) {
  VQ_TRY(Value input, eval(*expr.object));
  Args args = fresh_args();
  args.positional.push_back(std::move(input));
  VQ_CHECK(eval_args(expr.args, args));
  const TestFunction* test = resolve_test(expr);
  if (test == nullptr) {
    return err(Error(ErrorKind::UnknownTest, "test " + expr.name + " is unknown"));
  }
  auto result = (*test)(*this, args);
  // The units are counted before the arguments are recycled, and charged only after the test
  // succeeds.
  const std::size_t units = units_for(args);
  recycle(args);
  VQ_TRY(bool passed, std::move(result));
  VQ_CHECK(spend(units));
  // Negation flips the outcome: `x is not defined` is the defined test with negated set.
  return Value(passed != expr.negated);
}

}  // namespace velloquin::jinja
