#include "tools/option_parser.h"

#include <cstdio>
#include <cstring>

#include "tools/vop_commands.h"

namespace {

const OptionRow* FindLong(const std::vector<OptionRow>& table, const std::string& name) {
  for (const OptionRow& row : table)
    if (row.longName != nullptr && name == row.longName) return &row;
  return nullptr;
}

const OptionRow* FindShort(const std::vector<OptionRow>& table, char name) {
  for (const OptionRow& row : table)
    if (row.shortName != 0 && row.shortName == name) return &row;
  return nullptr;
}

// One argument, or an option with its value, as read: the setters run once all are read.
struct Step {
  const OptionRow* row;  // null: an operand
  std::string spelling;  // as the messages name the option
  const char* value;     // the operand, the option's value or null
  bool candidate;        // an operand that may be the previous option's optional value
};

// Reads the arguments into steps without setting anything.
bool ReadSteps(const std::vector<OptionRow>& table, int argc, char* const* argv,
               std::vector<Step>& steps, std::string& error) {
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    if (optionsEnded || a[0] != '-' || a[1] == 0) {  // "-" alone is an operand
      steps.push_back({nullptr, "", a, false});
      continue;
    }
    if (std::strcmp(a, "--") == 0) {
      optionsEnded = true;
      continue;
    }
    if (a[1] == '-') {
      const char* equals = std::strchr(a, '=');
      std::string name = equals != nullptr ? std::string(a + 2, equals) : std::string(a + 2);
      std::string spelling = "--" + name;
      const OptionRow* row = FindLong(table, name);
      if (row == nullptr) {
        error = "unknown option " + spelling;
        return false;
      }
      const char* value = equals != nullptr ? equals + 1 : nullptr;
      if (row->value == OptionValue::kNone && value != nullptr) {
        error = spelling + " takes no value";
        return false;
      }
      if (row->value == OptionValue::kRequired && value == nullptr) {
        if (i + 1 >= argc) {
          error = spelling + " needs a value";
          return false;
        }
        value = argv[++i];
      }
      steps.push_back({row, spelling, value, false});
      if (row->value == OptionValue::kOptional && value == nullptr && i + 1 < argc &&
          argv[i + 1][0] != '-')
        steps.push_back({nullptr, "", argv[++i], true});
      continue;
    }
    // One or more short options: a flag lets the next letter be another option; one taking a
    // value takes the rest of the argument, or the next argument when nothing is left.
    for (const char* p = a + 1; *p != 0; ++p) {
      std::string spelling = std::string("-") + *p;
      const OptionRow* row = FindShort(table, *p);
      if (row == nullptr) {
        error = "unknown option " + (p == a + 1 ? std::string(a) : spelling);
        return false;
      }
      if (row->value == OptionValue::kNone) {
        steps.push_back({row, spelling, nullptr, false});
        continue;
      }
      const char* value = p[1] != 0 ? p + 1 : nullptr;
      if (value == nullptr && row->value == OptionValue::kRequired) {
        if (i + 1 >= argc) {
          error = spelling + " needs a value";
          return false;
        }
        value = argv[++i];
      }
      steps.push_back({row, spelling, value, false});
      break;
    }
  }
  return true;
}

// Gives each optional value that may follow its option to the option or to the operands, as
// the option decides with the other operands counted (earlier ones not taken among them).
void DecideCandidates(std::vector<Step>& steps) {
  size_t operands = 0;
  for (const Step& s : steps)
    if (s.row == nullptr && !s.candidate) ++operands;
  for (size_t i = 1; i < steps.size(); ++i) {
    Step& s = steps[i];
    if (!s.candidate) continue;
    s.candidate = false;
    Step& option = steps[i - 1];
    if (option.row->takesNext && option.row->takesNext(s.value, operands)) {
      option.value = s.value;
      steps.erase(steps.begin() + static_cast<long>(i));
      --i;
    } else {
      ++operands;
    }
  }
}

}  // namespace

OptionSetter SetFlag(bool& flag) {
  return [&flag](const char*, std::string&) { return flag = true; };
}

OptionSetter SetText(const char*& text) {
  return [&text](const char* value, std::string&) {
    text = value;
    return true;
  };
}

OptionSetter SetString(std::string& text) {
  return [&text](const char* value, std::string&) {
    text = value;
    return true;
  };
}

bool ParseOptions(const std::vector<OptionRow>& table, int argc, char* const* argv,
                  const std::function<void(const char* operand)>& operand, std::string& error) {
  std::vector<Step> steps;
  if (!ReadSteps(table, argc, argv, steps, error)) return false;
  DecideCandidates(steps);
  for (const Step& s : steps) {
    if (s.row == nullptr) {
      operand(s.value);
      continue;
    }
    std::string why;
    if (!s.row->set(s.value, why)) {
      error = why.empty() ? "bad value for " + s.spelling : why;
      return false;
    }
  }
  return true;
}

bool ParseOptions(const std::vector<OptionRow>& table, int argc, char* const* argv,
                  std::vector<const char*>& operands, std::string& error) {
  return ParseOptions(table, argc, argv, [&](const char* o) { operands.push_back(o); }, error);
}

int ReportUsageError(const char* command, const char* help, const std::string& error) {
  const char* end = std::strchr(help, '\n');
  int length = end != nullptr ? static_cast<int>(end - help) : static_cast<int>(std::strlen(help));
  std::fprintf(stderr, "vop: %s\n%.*s\n'vop %s --help' explains the options.\n", error.c_str(),
               length, help, command);
  return kExitUsage;
}
