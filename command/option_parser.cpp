// SPDX-License-Identifier: MIT
#include "command/option_parser.h"

#include <charconv>

#include "foundation/exception.h"

namespace {

// Walks the arguments from the front, looks each option up in the caller's table and stores its
// value and spelling under the same row number. Parsing stops at the first operand or just after
// "--", and the index reached is handed back. The first error is reported at once and ends the
// parse with nothing. CountValue and TemplateValue then convert a stored value, reporting a bad
// one in the same two-line form.
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted += '"';
  return quoted;
}

}  // namespace

void ReportUsageError(std::string_view program, std::string_view text) {
  Report(std::string(program) + ": " + std::string(text));
  Report("Try \"" + std::string(program) + " --help\" for help.");
}

std::optional<ParsedOptions> ParseOptions(std::string_view program,
                                          std::span<const char* const> args,
                                          std::span<const OptionSpec> table) {
  ParsedOptions parsed;
  // One entry for each row, given or not, so that Has() can index with any row of the table.
  parsed.given.resize(table.size());
  // Shared with take, which moves it on when a value is the next argument; the loop then steps
  // past that value.
  std::size_t i = 0;
  // Takes the value of the option in `row`: `attached` when there is one,
  // else the next argument.
  auto take = [&](std::size_t row, std::string spelling,
                  std::optional<std::string_view> attached) -> bool {
    GivenOption given{std::string(), std::move(spelling)};
    if (table[row].takesValue) {
      // An empty attached value is still a value: "--jobs=" does not go on to take the next
      // argument.
      if (attached) {
        given.value = *attached;
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, so "-j" followed by "-v" gives the
        // value "-v".
        given.value = args[++i];
      } else {
        ReportUsageError(program, "option " + Quoted(given.spelling) + " needs a value.");
        return false;
      }
    }
    // Replaces what an earlier use of the option left, which makes the last one count.
    parsed.given[row] = std::move(given);
    return true;
  };
  auto unknown = [&](std::string_view option) {
    ReportUsageError(program, "unknown option " + Quoted(option) + ".");
  };

  for (; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--") {
      parsed.endedByDashDash = true;
      // Steps over "--" itself, so that the first operand is the argument after it.
      ++i;
      break;
    }
    // "--5" fails this test and the one for short options, and so ends the options as an operand.
    if (arg.size() >= 3 && arg.substr(0, 2) == "--" && IsLetter(arg[2])) {
      std::string_view body = arg.substr(2);
      std::optional<std::string_view> attached;
      // Cuts at the first '=', so the value may hold more of them: "--output-dir=a=b" gives "a=b".
      if (std::size_t equals = body.find('='); equals != std::string_view::npos) {
        attached = body.substr(equals + 1);
        body = body.substr(0, equals);
      }
      std::string spelling = "--" + std::string(body);
      std::size_t row = 0;
      while (row < table.size() && (table[row].name.empty() || table[row].name != body))
        ++row;
      if (row == table.size()) {
        unknown(spelling);
        return std::nullopt;
      }
      if (attached && !table[row].takesValue) {
        ReportBadValue(program, GivenOption{std::string(*attached), std::move(spelling)});
        return std::nullopt;
      }
      if (!take(row, std::move(spelling), attached)) return std::nullopt;
      continue;
    }
    // Only the first character must be a letter. Later ones are looked up as they come, so "-q5"
    // is an error unless '5' has a row.
    if (arg.size() >= 2 && arg[0] == '-' && IsLetter(arg[1])) {
      for (std::size_t p = 1; p < arg.size(); ++p) {
        std::string spelling = std::string("-") + arg[p];
        std::size_t row = 0;
        while (row < table.size() && (table[row].letter == 0 || table[row].letter != arg[p]))
          ++row;
        if (row == table.size()) {
          unknown(spelling);
          return std::nullopt;
        }
        std::optional<std::string_view> attached;
        // The rest of the group is the value: "-qj4" sets 'q', then gives 'j' the value "4". With
        // nothing left, take turns to the next argument.
        if (table[row].takesValue && p + 1 < arg.size()) attached = arg.substr(p + 1);
        if (!take(row, std::move(spelling), attached)) return std::nullopt;
        // Without this, the "4" of "-j4" would be looked up as an option.
        if (table[row].takesValue) break;
      }
      continue;
    }
    break;
  }
  parsed.firstOperand = i;
  return parsed;
}

void ReportBadValue(std::string_view program, const GivenOption& option) {
  ReportUsageError(program, "bad value " + Quoted(option.value) + " for option " +
                                Quoted(option.spelling) + ".");
}

std::optional<std::int32_t> CountValue(std::string_view program, const GivenOption& option,
                                       std::int32_t lowest, std::int32_t highest) {
  std::int32_t value = 0;
  const char* first = option.value.data();
  const char* last = first + option.value.size();
  auto [end, error] = std::from_chars(first, last, value);
  // from_chars stops at the first character that is no digit, so "4x" is caught by the end not
  // reaching last. Too large a number sets the error, and both bounds are allowed values.
  if (option.value.empty() || error != std::errc() || end != last || value < lowest ||
      value > highest) {
    ReportBadValue(program, option);
    return std::nullopt;
  }
  return value;
}

std::optional<NameTemplate> TemplateValue(std::string_view program, const GivenOption& option) {
  std::optional<NameTemplate> parsed = NameTemplate::Parse(option.value);
  if (!parsed) ReportBadValue(program, option);
  return parsed;
}
