#include "tools/option_parser.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A table like a command's: two flags, options with a value (one refusing non-numbers, one
// acting on the operands after it like -C), and an optional value taken from the next
// argument when it is "kind" or two operands remain. Every setter call is written down as
// "name=value" (or "name" without a value) and every operand as "[operand]", in call order.
std::vector<OptionRow> RecordingTable(std::string& log) {
  auto note = [&log](const std::string& text) { log += (log.empty() ? "" : " ") + text; };
  auto record = [note](const char* name) {
    return [note, name](const char* value, std::string&) {
      note(std::string(name) + (value ? std::string("=") + value : ""));
      return true;
    };
  };
  auto number = [note](const char* value, std::string& error) {
    if (value[0] < '0' || value[0] > '9') {
      error = "-j takes a number";
      return false;
    }
    note(std::string("jobs=") + value);
    return true;
  };
  auto kindOrTwoOperands = [](const char* next, size_t others) {
    return std::string(next) == "kind" || others >= 2;
  };
  return {
      {'q', "quiet", OptionValue::kNone, record("quiet")},
      {'y', nullptr, OptionValue::kNone, record("yes")},
      {'j', "jobs", OptionValue::kRequired, number},
      {'o', nullptr, OptionValue::kRequired, record("out")},
      {'C', nullptr, OptionValue::kRequired, record("dir")},
      {0, "method", OptionValue::kRequired, record("method")},
      {0, "sfx", OptionValue::kOptional, record("sfx"), kindOrTwoOperands},
  };
}

struct Parsed {
  bool ok;
  std::string log;
  std::string error;
};

Parsed Parse(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  Parsed p;
  std::vector<OptionRow> table = RecordingTable(p.log);
  auto operand = [&p](const char* o) { p.log += (p.log.empty() ? "[" : " [") + std::string(o) + "]"; };
  p.ok = ParseOptions(table, static_cast<int>(argv.size()), argv.data(), operand, p.error);
  return p;
}

struct Accepted {
  const char* line;
  const char* log;
};

void ExpectAccepted(const Accepted& c) {
  Parsed p = Parse(c.line);
  EXPECT_TRUE(p.ok) << c.line << ": " << p.error;
  EXPECT_EQ(p.log, c.log) << c.line;
}

TEST(OptionParser, AcceptsTheFormsPeopleType) {
  const Accepted cases[] = {
      {"-j4 arc src", "jobs=4 [arc] [src]"},
      {"-j 4 arc src", "jobs=4 [arc] [src]"},
      {"--jobs=4 arc", "jobs=4 [arc]"},
      {"--jobs 4 arc", "jobs=4 [arc]"},
      {"--method= arc", "method= [arc]"},          // an empty value is the setter's to judge
      {"--method=a=b arc", "method=a=b [arc]"},    // only the first '=' separates
      {"-qy arc", "quiet yes [arc]"},              // clustered flags
      {"-qj2 arc", "quiet jobs=2 [arc]"},          // a value ends the cluster
      {"-qo dir arc", "quiet out=dir [arc]"},      // ... or takes the next argument
      {"arc -q src --jobs 3", "[arc] quiet [src] jobs=3"},  // options among the operands
      {"-C a x -C b y z", "dir=a [x] dir=b [y] [z]"},       // in the order written
      {"-q -- -y --jobs", "quiet [-y] [--jobs]"},  // "--" ends the options
      {"- arc", "[-] [arc]"},                      // "-" alone is an operand
      {"-o -q arc", "out=-q [arc]"},               // a required value may start with '-'
      {"-j 1 -j 2 arc", "jobs=1 jobs=2 [arc]"},    // repeated: each occurrence is set
  };
  for (const Accepted& c : cases) ExpectAccepted(c);
}

TEST(OptionParser, RefusesWithAMessageNamingTheOption) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"--bogus arc", "unknown option --bogus"},
      {"--bogus=1 arc", "unknown option --bogus"},
      {"-z arc", "unknown option -z"},
      {"-qz arc", "unknown option -z"},        // in a cluster, the letter not known
      {"-zq arc", "unknown option -zq"},       // first letter unknown: the argument as typed
      {"---jobs arc", "unknown option ---jobs"},
      {"--qu arc", "unknown option --qu"},     // no abbreviations
      {"--quiet=1 arc", "--quiet takes no value"},
      {"arc --jobs", "--jobs needs a value"},
      {"arc -j", "-j needs a value"},
      {"arc -qo", "-o needs a value"},
      {"-jx arc", "-j takes a number"},        // the setter's own message
      {"--jobs=x arc", "-j takes a number"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.line);
    EXPECT_FALSE(p.ok) << c.line;
    EXPECT_EQ(p.error, c.error) << c.line;
  }
}

TEST(OptionParser, NothingIsSetWhenAnArgumentIsWrong) {
  Parsed p = Parse("-q arc --jobs 2 --bogus");
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.log, "");
}

TEST(OptionParser, OptionalValueIsDecidedWithAllOperandsCounted) {
  const Accepted cases[] = {
      {"--sfx stub arc src", "sfx=stub [arc] [src]"},  // two operands remain: a value
      {"--sfx arc src", "sfx [arc] [src]"},            // it would leave one: an operand
      {"--sfx kind arc", "sfx=kind [arc]"},            // the option knows this value
      {"--sfx arc --jobs 2 src", "sfx [arc] jobs=2 [src]"},
      {"a --sfx b c", "[a] sfx=b [c]"},
      {"--sfx --jobs 2 arc src", "sfx jobs=2 [arc] [src]"},  // an option is never its value
      {"--sfx=stub arc", "sfx=stub [arc]"},            // '=' always gives the value
      {"--sfx= arc src", "sfx= [arc] [src]"},
      {"--sfx -- arc src", "sfx [arc] [src]"},
      {"--sfx", "sfx"},
      {"--sfx one --sfx two", "sfx [one] sfx [two]"},  // each an operand where it stood
      {"--sfx setup -C app .", "sfx [setup] dir=app [.]"},
  };
  for (const Accepted& c : cases) ExpectAccepted(c);
}

}  // namespace
