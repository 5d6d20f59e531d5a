// Path and name utilities: take Windows path names apart and put them together, make archived
// names safe below the destination folder, replace characters a file name may not hold, name the
// next volume of a multi-volume archive, find a path's root and split off a version suffix.
// Narrow strings are in the ANSI code page (stepped char-wise through DbcsTable where it
// matters); results are pointers into the argument or copies into 1024-unit buffers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/wide_char.h"

bool IsPathSeparator(int c);   // '\\' or '/'
// The separator people of this system read and type: names are shown with it.
#ifdef _WIN32
constexpr char kShownSeparator = '\\';
#else
constexpr char kShownSeparator = '/';
#endif
bool IsDriveSeparator(int c);  // ':'

// The name part: after the last separator, else after "X:", else the path itself.
const char* PointToName(const char* path);
const WChar* PointToNameW(const WChar* path);
inline char* PointToName(char* path) {
  return const_cast<char*>(PointToName(static_cast<const char*>(path)));
}
inline WChar* PointToNameW(WChar* path) {
  return const_cast<WChar*>(PointToNameW(static_cast<const WChar*>(path)));
}
// The start of the last character; the path itself when it is empty.
char* PointToLastChar(char* path);
// The part before the name (with its trailing separator) into output (1024 bytes).
void GetFilePath(const char* path, char* output);
// Cuts off the name and the separator before it, keeping a root: dir\f -> dir, C:\f -> C:\.
void RemoveNameFromPath(char* path);
// The last '.' inside the name part, or null.
const char* GetExtension(const char* name);
inline char* GetExtension(char* name) {
  return const_cast<char*>(GetExtension(static_cast<const char*>(name)));
}
// The extension (given without its dot) equals ext, ignoring case.
bool HasExtension(const char* name, const char* ext);
bool IsWildcard(const char* name, const WChar* wideName);

// The part of an archived path that is safe below the destination: no drive, no network
// prefix, no leading separators or dots, nothing before the last "\..\". Copied into output
// (1024 units; may be path) when output is given. A name that is exactly "." or "..", or
// that ends in "\..", gives "": it would name the destination itself or a folder above it.
const char* ConvertPath(const char* path, char* output);
const WChar* ConvertPathW(const WChar* path, WChar* output);

// Whether a name given relative to a folder stays below it: not empty, no root, drive or
// network prefix, no "." or ".." component, and no component that Windows takes for a device
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension). Wildcards are allowed: a mask
// that passes matches only below the folder.
bool StaysBelowFolder(const char* name);

bool IsNameUsable(const char* name);
// Replaces "?*" (extended: also "<>|\"" and characters below 32) and a ':' after the first
// two bytes with '_'.
void MakeNameUsable(char* name, bool extended);
// '/' -> '\\' in a copy in output (size bytes; empty when the source does not fit) or, without
// output, in place. Returns the changed string.
char* SlashesToBackslashes(char* source, char* output, size_t size);

bool IsDriveLetterPath(const char* path);
// "X:\\" for a drive path, "\\\\server\\share\\" for a network path, else "".
void GetPathRoot(const char* path, char* output);

// The last digit of the volume number in a volume name.
char* VolumeNumberPart(char* name);
// Turns name (a 1024-byte buffer) into the next volume's name.
void NextVolumeName(char* name, bool oldNumbering);

// The number after the last ';' (0 if none); with truncate the names are cut at the ';'.
uint32_t ParseVersionSuffix(char* name, WChar* wideName, bool truncate);
