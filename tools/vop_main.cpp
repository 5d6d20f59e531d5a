// vop: the archiver. The first argument selects a command from the table below; each command
// lives in a file of its own.
#include <cstdio>
#include <cstring>

#include "crypt/crypt_key.h"
#include "driver/console_ui.h"
#include "platform/charset.h"
#include "platform/terminal.h"
#include "report/error_reporter.h"
#include "resources/version.h"
#include "tools/vop_commands.h"

namespace {
// main matches argv[1] against each name exactly, and PrintHelp lists the commands in this order
// with their summaries.
const VopCommand kCommands[] = {
    {"l", "list the contents of an archive or a self-extractor", RunList},
    {"t", "test an archive: decode every entry and check its CRC", RunTest},
    {"x", "extract an archive or a self-extractor into a folder", RunExtract},
    {"a", "create an archive (optionally a self-extracting installer)", RunAdd},
    {"messages", "write the translation template of the installers", RunMessages},
};

// Points at the console on main's stack only while a command runs. VopConsole() dereferences it,
// so it may be called only in that span.
ConsoleInterface* g_console = nullptr;

void PrintHelp(FILE* out) {
  std::fputs("Usage: vop COMMAND [OPTIONS] ARCHIVE...\n\nCommands:\n", out);
  // %-9s pads each command name to nine columns so that the summaries line up.
  for (const VopCommand& c : kCommands) std::fprintf(out, "  %-9s %s\n", c.name, c.summary);
  std::fputs("\n'vop COMMAND --help' explains a command; 'vop --version' shows the release.\n", out);
}
}  // namespace

ConsoleInterface& VopConsole() { return *g_console; }

int main(int argc, char** argv) {
  // Without a command, the help goes to standard error and the exit code is kExitFatal.
  if (argc < 2) {
    PrintHelp(stderr);
    return kExitFatal;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    PrintHelp(stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("vop %s (Kelvox SFX): archives of unpack versions 2.0 to 3.6\n", KELVOX_VERSION);
    return 0;
  }
  for (const VopCommand& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    // The console, error reporter, interrupt handler and character table are set up before the
    // command runs, so the command can rely on them.
    ConsoleInterface console;
    g_console = &console;
    InstallErrorReporter();
    InstallInterruptHandler();
    SetUserInterface(&console);
    BuildDbcsTable();
    int code;
    try {
      // The command gets argv from its own name on, so its argv[0] is the command name.
      code = c.run(argc - 1, argv + 1);
    } catch (const ProcessExit& exit) {
      code = exit.code;
    }
    // A signal may have cut a wait short that then failed on its own terms: it is a break.
    if (InterruptRequested()) code = kExitUserBreak;
    // Runs whether the command returned or threw ProcessExit, before any exit code is returned.
    WipeKeyCache();
    std::fflush(stdout);
    // Cleared before console goes out of scope, so neither the user interface nor g_console is
    // left pointing at a destroyed object.
    SetUserInterface(nullptr);
    g_console = nullptr;
    return code;
  }
  std::fprintf(stderr, "vop: unknown command '%s'\n\n", argv[1]);
  PrintHelp(stderr);
  return kExitFatal;
}
