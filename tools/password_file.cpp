/*
 * Gets a password either from the first line of a file or by asking twice on the terminal. Both
 * functions print their own message to standard error and return false on failure.
 */
#include "tools/password_file.h"

#include <cstdio>
#include <cstring>

#include "crypt/secure_wipe.h"
#include "platform/file.h"
#include "platform/terminal.h"

bool ReadPasswordFile(const char* path, Password& password) {
  File file;
  if (!file.Open(path)) {
    std::fprintf(stderr, "vop: cannot open the password file %s\n", path);
    return false;
  }
  char buffer[256];
  // One byte is kept back for the terminator, and a failed read counts as an empty file.
  int n = file.Read(buffer, sizeof buffer - 1);
  file.Close();
  if (n < 0) n = 0;
  buffer[n] = 0;
  size_t length = 0;
  while (buffer[length] != 0 && buffer[length] != '\n' && buffer[length] != '\r') ++length;
  bool ok = length > 0 && length < Password::kSize;
  if (ok) {
    // Cutting at the first line break means only the first line becomes the password.
    buffer[length] = 0;
    password.Set(buffer);
  } else {
    std::fprintf(stderr, "vop: the password file %s must hold one line of 1 to 127 bytes\n", path);
  }
  // The buffer is wiped on both paths because it may hold the password.
  SecureWipe(buffer, sizeof buffer);
  return ok;
}

bool AskNewPassword(Password& password) {
  if (!StdinIsTerminal()) {
    std::fprintf(stderr, "vop: no terminal to ask for a password; use --password-file\n");
    return false;
  }
  Password again;
  // A mismatch allows up to three tries, while a failed or empty entry ends at once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool ok = ReadTerminalLine("Enter password: ", password.Buffer(), Password::kSize, false) &&
              !password.IsEmpty() &&
              ReadTerminalLine("Reenter password: ", again.Buffer(), Password::kSize, false);
    bool same = ok && std::strcmp(password.Text(), again.Text()) == 0;
    // The second copy is cleared every pass so it does not outlive the comparison.
    again.Clear();
    if (same) return true;
    // The password is cleared so that a false return never leaves a half-set password behind.
    password.Clear();
    std::fprintf(stderr, ok ? "The passwords differ.\n" : "No password given.\n");
    if (!ok) return false;
  }
  return false;
}
