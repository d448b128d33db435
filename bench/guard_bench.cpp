// What the guard adds to compiling a template, and the throughput of provenance hashing.
//
// The guarded form is compiled once per arm ahead of rendering (or once per render without
// compiled arms); both hashes run on every render. Figures are best-of-five wall-clock runs.
#include <cstdio>
#include <set>
#include <string>

#include "bench_timing.h"
#include "core/hashing.h"
#include "core/kernel_environment.h"

namespace {

using velloquin::bench::best_ns_per_call;

// A prompt of about 2 KB: prose with a dozen output expressions, half of them untrusted, plus a
// loop and a comment the rewrite has to pass over.
std::string typical_template() {
  const std::string prose =
      "You are a careful assistant. Answer the question below using only the context given, and "
      "say so plainly when the context does not contain the answer. Keep the tone friendly. ";
  std::string source;
  source += "{# system prompt for the support desk #}\n";
  source += prose + "Customer: {{ customer.name | title }} ({{ customer.tier }})\n";
  source += prose + "Question: {{ question }}\n";
  source += prose + "{% for doc in documents %}- {{ doc.title }}: {{ doc.body | truncate(200) }}\n";
  source += "{% endfor %}Locale: {{ locale }}; today is {{ today }}.\n";
  source += prose + "Previous answer: {{- previous_answer -}}\n";
  source += "Notes: {{ notes | default('none') }} / {{ 'Ticket #' ~ ticket_id }}\n";
  source += prose + "Signature: {{ agent_name }} {{ '}}' ~ footer }}\n";
  while (source.size() < 2048) source += prose;
  return source;
}

}  // namespace

int main() {
  using velloquin::core::compile_kernel;
  using velloquin::core::sha256_hex;

  const std::set<std::string> untrusted = {"customer",        "question", "notes",
                                           "previous_answer", "footer",   "doc"};
  const std::string source = typical_template();
  std::size_t sink = 0;

  for (bool guarded : {false, true}) {
    const std::set<std::string> names = guarded ? untrusted : std::set<std::string>();
    const double ns = best_ns_per_call(5000, [&] {
      auto compiled = compile_kernel(source, names);
      sink += compiled.ok();
    });
    std::printf("compile, %zu-byte template, 12 expressions, guard %s: %.1f us/call\n",
                source.size(), guarded ? "on " : "off", ns / 1e3);
  }

  // Each binding depends on the one after it: a pass that went over the bindings until nothing
  // changed would take one pass per link.
  std::string chain = "{% set a0 = question %}";
  for (int i = 10000; i > 0; --i) {
    chain += "{% set a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " %}";
  }
  chain += "{{ a10000 }}";
  for (bool guarded : {false, true}) {
    const std::set<std::string> names = guarded ? untrusted : std::set<std::string>();
    const double ns = best_ns_per_call(5, [&] { sink += compile_kernel(chain, names).ok(); });
    std::printf("compile, a chain of 10000 sets (%zu bytes), guard %s: %.2f ms/call\n",
                chain.size(), guarded ? "on " : "off", ns / 1e6);
  }

  const std::string megabyte(1 << 20, 'a');
  const double hash_ns = best_ns_per_call(200, [&] { sink += sha256_hex(megabyte).size(); });
  std::printf("sha256_hex, 1 MiB: %.0f us/call (%.2f GB/s)\n", hash_ns / 1e3,
              megabyte.size() / hash_ns);

  const double small_hash_ns = best_ns_per_call(200000, [&] { sink += sha256_hex(source).size(); });
  std::printf("sha256_hex, %zu-byte template: %.0f ns/call\n", source.size(), small_hash_ns);

  return sink == 0;  // keeps the work observable
}
