// Read throughput of the YAML and TOML definition readers on a definition whose metadata block
// is about 1 MB: nested tables of strings, integers, floats, booleans and lists.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "definition/toml/toml_reader.h"
#include "definition/yaml/yaml_reader.h"

namespace {

// Both readers get the same number of entries, so their figures describe the same data.
constexpr int kEntries = 6000;

// The definition carries a name, a role, a body and one trusted variable, then one nested mapping
// per entry under metadata, with values taken from its index: entry 3 has count 3 and ratio 3.25.
std::string yaml_text() {
  std::string text = "name: bench\nrole: user\nbody: \"Hello {{ name }}\"\n";
  text += "variables:\n  name: {trusted: true, type: string}\nmetadata:\n";
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    text += "  entry_" + n + ":\n    title: \"Entry number " + n +
            " with a few words of text\"\n    count: " + n + "\n    ratio: " + n +
            ".25\n    enabled: true\n    tags: [alpha, beta, \"gamma " + n + "\"]\n";
  }
  return text;
}

// The same content as the YAML text, with each entry as its own [metadata.entry_n] table.
std::string toml_text() {
  std::string text = "name = 'bench'\nrole = 'user'\nbody = 'Hello {{ name }}'\n";
  text += "[variables.name]\ntrusted = true\ntype = 'string'\n";
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    text += "[metadata.entry_" + n + "]\ntitle = \"Entry number " + n +
            " with a few words of text\"\ncount = " + n + "\nratio = " + n +
            ".25\nenabled = true\ntags = ['alpha', 'beta', \"gamma " + n + "\"]\n";
  }
  return text;
}

// Reads the text five times and keeps the best wall-clock and the best processor time; the first
// failed read prints its error and returns false.
template <class Read>
bool measure(const char* format, const std::string& text, Read read) {
  constexpr int kRounds = 5;
  // Starts high so that the first round's time replaces it.
  double best = 1e30;
  double best_cpu = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    // The text is built before measure is called, so only the read is timed.
    auto result = read(text);
    const std::clock_t cpu_stop = std::clock();
    const auto stop = std::chrono::steady_clock::now();
    if (!result) {
      std::printf("%s: read failed: %s\n", format, result.error().display().c_str());
      return false;
    }
    best = std::min(best, std::chrono::duration<double>(stop - start).count());
    // Processor time, which other programs sharing the machine do not inflate.
    best_cpu = std::min(best_cpu, static_cast<double>(cpu_stop - cpu_start) / CLOCKS_PER_SEC);
  }
  // Megabytes of 10^6 bytes: 1.2 MB read in 10 ms prints 120 MB/s.
  const double megabytes = static_cast<double>(text.size()) / 1e6;
  std::printf("%s: %.2f MB in %.1f ms (best of %d) = %.1f MB/s; by processor time %.1f MB/s\n",
              format, megabytes, best * 1e3, kRounds, megabytes / best, megabytes / best_cpu);
  return true;
}

}  // namespace

int main() {
  const bool yaml_read = measure("YAML", yaml_text(), [](const std::string& text) {
    return velloquin::core::read_definition_from_yaml(text);
  });
  const bool toml_read = measure("TOML", toml_text(), [](const std::string& text) {
    return velloquin::core::read_definition_from_toml(text);
  });
  // Both readers run even when YAML fails; the exit code is 0 only when both reads succeeded.
  return yaml_read && toml_read ? 0 : 1;
}
