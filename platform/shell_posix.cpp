// The installer's desktop services on POSIX (see shell.h for what stands in for the Windows
// shell here).
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/shell.h"
#include "platform/system_path_posix.h"

namespace {

// An environment value that is an absolute path, as the XDG variables must be; else false.
bool AbsoluteFromEnvironment(const char* name, std::string& out) {
  const char* value = getenv(name);
  if (value == nullptr || value[0] != '/') return false;
  out = value;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return true;
}

// $name, or $HOME followed by fallback; false when neither can be had.
bool XdgFolder(const char* name, const char* fallback, std::string& out) {
  if (AbsoluteFromEnvironment(name, out)) return true;
  if (!AbsoluteFromEnvironment("HOME", out)) return false;
  out += fallback;
  return true;
}

// Hands a system path back in the program's name form.
bool ToProgramName(const std::string& path, char* out, size_t size) {
  if (size == 0 || path.size() >= size) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  FromSystemPath(out);
  return true;
}

bool SystemPath(const char* name, char* out, size_t size) {
  return ToSystemPath(name, nullptr, out, size) && out[0] != 0;
}

// The first executable called name in the folders of $PATH.
bool FindInPath(const char* name, std::string& out) {
  const char* path = getenv("PATH");
  if (path == nullptr) return false;
  std::string list = path;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string folder = list.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') {
      std::string candidate = folder + "/" + name;
      struct stat st;
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          access(candidate.c_str(), X_OK) == 0) {
        out = candidate;
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}

// fork and exec; the child's exec failure comes back through a pipe closed on exec, so a
// program that cannot be started is told apart from one that started and failed.
StartResult Spawn(const char* program, char* const* argv, bool searchPath,
                  StartedProgram* started) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return kStartFailed;
  pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return kStartFailed;
  }
  if (pid == 0) {
    close(pipeFds[0]);
    if (searchPath)
      execvp(program, argv);
    else
      execv(program, argv);
    int error = errno;
    ssize_t ignored = write(pipeFds[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(pipeFds[1]);
  int error = 0;
  ssize_t n;
  do {
    n = read(pipeFds[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(pipeFds[0]);
  if (n > 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    errno = error;
    return kStartFailed;
  }
  started->process = pid;
  return kStarted;
}

// Text for a .desktop value: backslashes doubled, line ends and tabs written as escapes,
// other control characters dropped (a value must stay on its line).
std::string DesktopValue(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
    }
  }
  return out;
}

// One word of an Exec line: quoted, with the characters the quoting reserves escaped and '%'
// doubled so that no word reads as a field code.
std::string ExecWord(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

std::string SystemForm(const char* name) {
  char path[kSystemPathBytes];
  if (!ToSystemPath(name, nullptr, path, sizeof path)) return std::string();
  return path;
}

bool WriteWholeFile(const std::string& path, const std::string& text, mode_t mode) {
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == text.size() && fchmod(fd, mode) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

// The folder of remembered values, made private on first use.
bool ValueFolder(std::string& folder, bool create) {
  if (!XdgFolder("XDG_CONFIG_HOME", "/.config", folder)) return false;
  if (create) mkdir(folder.c_str(), 0700);
  folder += "/kelvox-sfx";
  if (create) mkdir(folder.c_str(), 0700);
  return true;
}

// A value name is one file name: no separator, not "." or "..", not too long.
bool UsableValueName(const char* name) {
  size_t length = std::strlen(name);
  return length > 0 && length <= 200 && std::strchr(name, '/') == nullptr &&
         std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool RemoveTreeAt(int parent, const char* name) {
  struct stat st;
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlinkat(parent, name, 0) == 0;
  // The folder's owner may always read and enter it: its contents can then be removed even
  // when it was extracted without those permissions.
  if ((st.st_mode & S_IRWXU) != S_IRWXU) fchmodat(parent, name, (st.st_mode & 07777) | S_IRWXU, 0);
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  bool ok = true;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    ok = RemoveTreeAt(fd, entry->d_name) && ok;
  }
  closedir(dir);
  return unlinkat(parent, name, AT_REMOVEDIR) == 0 && ok;
}

}  // namespace

namespace {
StartResult Start(const char* file, const char* parameters, const char* const* extra,
                  int extraCount, StartedProgram* started);
}  // namespace

// With showErrors the failure is told on standard error, as the Windows shell shows its own
// message box.
StartResult StartProgram(const char* verb, const char* file, const char* parameters,
                         bool showErrors, StartedProgram* started, const char* const* extra,
                         int extraCount) {
  StartResult result = Start(file, parameters, extra, extraCount, started);
  if (!showErrors || result == kStarted) return result;
  int error = errno;
  std::string shown = SystemForm(file);  // the path as the user reads it
  if (result == kNoOpener)
    std::fprintf(stderr, "Cannot open %s: it is not a program, and there is no xdg-open to open it\n",
                 shown.c_str());
  else
    std::fprintf(stderr, "Cannot start %s: %s\n", shown.c_str(), std::strerror(error));
  return result;
}

namespace {
StartResult Start(const char* file, const char* parameters, const char* const* extra,
                  int extraCount, StartedProgram* started) {
  started->process = -1;
  started->document = false;
  char path[kSystemPathBytes];
  if (!SystemPath(file, path, sizeof path)) return kStartFailed;
  struct stat st;
  bool exists = stat(path, &st) == 0;
  // A program the system refuses to run although its mode allows it: a file system mounted
  // noexec, which no opener can help with either.
  struct statvfs fs;
  if (exists && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0 && access(path, X_OK) != 0 &&
      statvfs(path, &fs) == 0 && (fs.f_flag & ST_NOEXEC) != 0)
    return kNoExecFolder;
  if (exists && (!S_ISREG(st.st_mode) || access(path, X_OK) != 0)) {
    // A document (or a script without execute permission): its viewer opens it.
    std::string opener;
    if (!FindInPath("xdg-open", opener)) return kNoOpener;
    char* argv[] = {const_cast<char*>(opener.c_str()), path, nullptr};
    started->document = true;
    return Spawn(opener.c_str(), argv, false, started);
  }
  static const int kMaxWords = 2048;
  char storage[4096];
  const char* words[kMaxWords + 2];
  words[0] = path;
  int count = SplitArguments(parameters != nullptr ? parameters : "", storage, sizeof storage,
                             words + 1, kMaxWords);
  for (int i = 0; i < extraCount && count < kMaxWords; ++i) words[1 + count++] = extra[i];
  words[count + 1] = nullptr;
  // A bare name that is not here is looked up in $PATH, as the shell would.
  bool searchPath = !exists && std::strchr(path, '/') == nullptr;
  return Spawn(path, const_cast<char* const*>(words), searchPath, started);
}
}  // namespace

int WaitForProgram(const StartedProgram& started) {
  if (started.process <= 0) return -1;
  int status;
  pid_t pid = static_cast<pid_t>(started.process);
  // Ctrl+C reaches the program too (same process group): wait for it to end all the same.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 256 + WTERMSIG(status);
  return -1;
}

void CloseProgram(StartedProgram& started) { started.process = -1; }

void SleepMilliseconds(uint32_t milliseconds) {
  timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool SpecialFolderPath(int folder, char* out, size_t size) {
  std::string path;
  bool ok;
  switch (folder) {
    case kFolderPrograms:
    case kFolderStartMenu:
      ok = XdgFolder("XDG_DATA_HOME", "/.local/share", path);
      path += "/applications";
      break;
    case kFolderStartup:
      ok = XdgFolder("XDG_CONFIG_HOME", "/.config", path);
      path += "/autostart";
      break;
    default:
      ok = AbsoluteFromEnvironment("XDG_DESKTOP_DIR", path) ||
           (AbsoluteFromEnvironment("HOME", path) && (path += "/Desktop", true));
      break;
  }
  return ok && ToProgramName(path, out, size);
}

const char* ShortcutExtension() { return ".desktop"; }

bool WriteShortcut(const char* target, const char* linkFile, const char* description,
                   const char* arguments, const char* icon, const char* name) {
  std::string targetPath = SystemForm(target);
  std::string linkPath = SystemForm(linkFile);
  if (targetPath.empty() || linkPath.empty()) return false;
  std::string exec = ExecWord(targetPath);
  if (arguments != nullptr && arguments[0] != 0) {
    char storage[4096];
    const char* words[2048];
    int count = SplitArguments(arguments, storage, sizeof storage, words, 2048);
    for (int i = 0; i < count; ++i) exec += " " + ExecWord(words[i]);
  }
  std::string folder = targetPath.substr(0, targetPath.find_last_of('/'));
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + DesktopValue(name != nullptr && name[0] != 0 ? name : "Program") + "\n";
  if (description != nullptr && description[0] != 0)
    text += "Comment=" + DesktopValue(description) + "\n";
  text += "Exec=" + DesktopValue(exec) + "\n";
  if (!folder.empty()) text += "Path=" + DesktopValue(folder) + "\n";
  if (icon != nullptr && icon[0] != 0) text += "Icon=" + DesktopValue(SystemForm(icon)) + "\n";
  return WriteWholeFile(linkPath, text, 0644);
}

// Desktops watch their folders themselves.
void NotifyFolderChanged(const char*) {}

bool SaveUserValue(const char* name, const char* value) {
  std::string folder;
  if (!UsableValueName(name) || !ValueFolder(folder, true)) return false;
  return WriteWholeFile(folder + "/" + name, std::string(value) + "\n", 0600);
}

bool LoadUserValue(const char* name, char* out, size_t size) {
  std::string folder;
  if (size == 0 || !UsableValueName(name) || !ValueFolder(folder, false)) return false;
  std::string path = folder + "/" + name;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n <= 0 || static_cast<size_t>(n) == sizeof buffer) return false;
  size_t length = static_cast<size_t>(n);
  if (buffer[length - 1] == '\n') --length;
  // One line of text, as the value was written.
  if (std::memchr(buffer, 0, length) != nullptr || std::memchr(buffer, '\n', length) != nullptr ||
      length >= size)
    return false;
  std::memcpy(out, buffer, length);
  out[length] = 0;
  return true;
}

bool DeleteUserValue(const char* name) {
  std::string folder;
  if (!UsableValueName(name) || !ValueFolder(folder, false)) return false;
  return unlink((folder + "/" + name).c_str()) == 0;
}

bool CurrentFolder(char* out, size_t size) {
  char path[kSystemPathBytes];
  if (getcwd(path, sizeof path) == nullptr) return false;
  return ToProgramName(path, out, size);
}

bool ProgramFilesFolder(char* out, size_t size) {
  std::string path;
  return AbsoluteFromEnvironment("HOME", path) && ToProgramName(path + "/.local/opt", out, size);
}

bool WaitForEveryProgram() { return true; }
bool HasDriveLetters() { return false; }
bool SlashStartsSwitch() { return false; }

bool MakePrivateTempFolder(const char* prefix, char* out, size_t size) {
  std::string base;
  if (!AbsoluteFromEnvironment("TMPDIR", base)) base = "/tmp";
  if (base == "/") base.clear();
  std::string path = base + "/" + prefix + "XXXXXX";
  if (mkdtemp(&path[0]) == nullptr) return false;  // mode 0700, made only if new
  if (ToProgramName(path, out, size)) return true;
  rmdir(path.c_str());
  return false;
}

bool RemoveFolderTree(const char* folder) {
  char path[kSystemPathBytes];
  if (!SystemPath(folder, path, sizeof path)) return false;
  return RemoveTreeAt(AT_FDCWD, path);
}

bool DeleteAtRestart(const char*) { return false; }
