// Conversions between file times (100-ns units since 1601-01-01, as Windows keeps them) and the
// system's timespec, shared by the POSIX file and file-system layers.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <ctime>

uint64_t ToFileTime(const timespec& ts);
// A null time becomes UTIME_OMIT: the system leaves that time as it is.
timespec ToTimespec(const uint64_t* fileTime);
