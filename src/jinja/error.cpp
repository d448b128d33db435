/*
 * Builds the display text of an engine error. describe maps each kind to a fixed phrase. display
 * adds the detail after a colon and, once a template name has been set, the template and line in
 * parentheses.
 */
#include "jinja/error.h"

namespace velloquin::jinja {

std::string_view describe(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::InvalidOperation:
      return "invalid operation";
    case ErrorKind::SyntaxError:
      return "syntax error";
    case ErrorKind::TemplateNotFound:
      return "template not found";
    case ErrorKind::TooManyArguments:
      return "too many arguments";
    case ErrorKind::MissingArgument:
      return "missing argument";
    case ErrorKind::UnknownFilter:
      return "unknown filter";
    case ErrorKind::UnknownTest:
      return "unknown test";
    case ErrorKind::UnknownFunction:
      return "unknown function";
    case ErrorKind::UnknownMethod:
      return "unknown method";
    case ErrorKind::BadEscape:
      return "bad string escape";
    case ErrorKind::UndefinedError:
      return "undefined value";
    case ErrorKind::BadSerialization:
      return "could not serialize to value";
    case ErrorKind::CannotUnpack:
      return "cannot unpack";
  }
  // This is reached only for a value outside the listed kinds, because each listed kind returns
  // inside the switch.
  return "unknown error";
}

std::string Error::display() const {
  std::string out(describe(kind_));
  if (detail()) {
    out += ": ";
    out += *detail();
  }
  // The location is printed whenever a name is set, even an empty one, so set_location("", 3) on a
  // missing argument gives "missing argument (in :3)".
  if (template_name()) {
    out += " (in ";
    out += *template_name();
    out += ':';
    out += std::to_string(line_);
    out += ')';
  }
  return out;
}

}  // namespace velloquin::jinja
