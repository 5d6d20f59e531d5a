// The install script executor. The archive comment is walked once for each of eight passes at
// fixed points of a run; each command acts only in its own pass (some in every pass), so the
// order of the passes, not the order of the lines, decides when a command takes effect. The
// executor talks to the user only through the user-interface seam (report/user_interface.h).
#pragma once

// Pass values, listed in the order a run calls them.
enum ScriptPass : int {
  kEarlyPass = 7,       // right after the comment is read
  kDisplayPass = 0,     // after the built-in help text is prepared
  kLicencePass = 3,     // when the licence window opens (window: kLicenceWindow)
  kTempFolderPass = 1,  // after the licence
  kPreSetupPass = 5,    // on Install, the destination folder existing and current
  kDeletePass = 2,      // after kPreSetupPass, before extraction
  kShortcutPass = 6,    // after extraction
  kSetupPass = 4,       // after the start window closed, only for an active run without errors
};

class DestinationGuard;

// Runs the script (NUL-terminated; nothing happens for null) for one pass. window is the
// UiWindow the pass acts on; guard is the destination's, through which Delete works (without
// one Delete does nothing).
void RunScript(int window, const char* scriptText, ScriptPass pass,
               const DestinationGuard* guard = nullptr);
