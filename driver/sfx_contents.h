// The installer's --list: the files and folders of the archive joined to it, one line each
// (size and name), and the totals.
#pragma once

// Lists the archive in the installer's own file; returns the exit code.
int ListInstallerContents(const char* modulePath);
