// Listing of archive contents for the archiver's "l" command.
#include "tools/archive_listing.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "extract/archive_comment.h"
#include "archive/volume.h"
#include "platform/charset.h"
#include "report/display_text.h"
#include "report/error_reporter.h"
#include "report/messages.h"
#include "report/user_interface.h"
#include "tools/json_text.h"

// Method bytes from kMethodStored to kMethodBest index the name table in order. Any other byte is
// printed as "m0x" and two hex digits into one static buffer, which the next call with an unknown
// byte overwrites.
const char* MethodName(uint8_t method) {
  static const char* const kNames[] = {"stored", "fastest", "fast", "normal", "good", "best"};
  if (method >= kMethodStored && method <= kMethodBest) return kNames[method - kMethodStored];
  static char other[8];
  std::snprintf(other, sizeof other, "m0x%02X", method);
  return other;
}

namespace {
// An absent time is padded to 27 characters, the width of "YYYY-MM-DD hh:mm:ss.fffffff" (10 + 1 +
// 8 + 1 + 7), so the listing's columns stay aligned.
void FormatTime(const TimeValue& time, char* out, size_t size) {
  if (!time.IsPresent()) {
    std::snprintf(out, size, "%-27s", "-");
    return;
  }
  std::snprintf(out, size, "%04u-%02u-%02u %02u:%02u:%02u.%07u", time.year, time.month, time.day,
                time.hour, time.minute, time.second, time.remainder);
}

void FormatFlags(const FileHeader& h, char* out, size_t size) {
  out[0] = 0;
  // Each word is joined to the last with a comma. The strncat limits keep the text inside size,
  // and anything that does not fit is silently cut.
  auto add = [&](const char* word) {
    if (out[0]) std::strncat(out, ",", size - std::strlen(out) - 1);
    std::strncat(out, word, size - std::strlen(out) - 1);
  };
  if (h.type == kBlockFile && h.IsDirectory()) add("dir");
  if (h.flags & kFileEncrypted) add("encrypted");
  if (h.flags & kFileSolid) add("solid");
  if (h.flags & kFileSplitBefore) add("split-before");
  if (h.flags & kFileSplitAfter) add("split-after");
  if (h.flags & kFileOldVersion) add("old-version");
  if (h.flags & kFileWideName) add("unicode");
  if (h.flags & kFileSalt) add("salt");
  // With no flag set the column shows "-" rather than nothing.
  if (!out[0]) add("-");
}

// The attribute word as hexadecimal, or for an entry made on a POSIX system its mode in the
// usual form (-rwxr-xr-x).
void FormatAttributes(const FileHeader& h, char* out, size_t size) {
  // Only a file entry made on a POSIX host gets the mode string. Sub-blocks and other hosts show
  // the raw attribute word as eight hex digits.
  if (h.type != kBlockFile || h.hostSystem != kHostPosix) {
    std::snprintf(out, size, "%08X", h.attributes);
    return;
  }
  uint32_t mode = h.attributes;
  // The POSIX file-type bits: 0040000 is a directory and 0120000 a symbolic link. Every other type
  // shows as '-'.
  uint32_t type = mode & 0170000;
  char text[11];
  text[0] = type == 0040000 ? 'd' : type == 0120000 ? 'l' : '-';
  const char* letters = "rwxrwxrwx";
  // Bit 8 - i is tested for letter i, from owner read (0400) down to others execute (01). For
  // example, mode 0755 gives rwxr-xr-x.
  for (int i = 0; i < 9; ++i) text[1 + i] = (mode >> (8 - i)) & 1 ? letters[i] : '-';
  // Set-user-id turns owner execute into 's', or 'S' when owner execute is off. The next two lines
  // do the same for set-group-id and for the sticky bit, on the group and others columns.
  if (mode & 04000) text[3] = (mode & 0100) ? 's' : 'S';
  if (mode & 02000) text[6] = (mode & 010) ? 's' : 'S';
  if (mode & 01000) text[9] = (mode & 01) ? 't' : 'T';
  text[10] = 0;
  std::snprintf(out, size, "%s", text);
}

// The name to show: the 16-bit name when there is one, else the OEM name in the ANSI code page.
void DisplayName(const FileHeader& h, char* out, size_t size) {
  // The wide name is used only for file blocks, and only when it converts. The buffer's last byte
  // is then forced to zero in case the conversion filled it.
  if (h.type == kBlockFile && h.wideName[0] && WideToAnsi(h.wideName, out, size)) {
    out[size - 1] = 0;
    return;
  }
  std::snprintf(out, size, "%s", OemToAnsiStatic(h.name));
}

const char* HostName(uint8_t host) {
  static const char* const kNames[] = {"dos", "os2", "windows", "posix"};
  // Hosts 0 to 3 have names. For others null is returned, and the caller prints the number
  // instead.
  return host < 4 ? kNames[host] : nullptr;
}

// One file or folder entry as a JSON object on standard output (field names in the README).
void WriteJsonEntry(const char* archivePath, const FileHeader& h, ListOptions& options) {
  // The JSON name always comes from 16-bit text. Without a stored wide name, the OEM name is
  // converted through ANSI, and if that fails the name is empty.
  WChar wide[kNameUnits];
  if (h.wideName[0]) {
    WideCopyN(wide, h.wideName, kNameUnits - 1);
    wide[kNameUnits - 1] = 0;
  } else if (!AnsiToWide(OemToAnsiStatic(h.name), wide, kNameUnits)) {
    wide[0] = 0;
  }
  wide[kNameUnits - 1] = 0;
  // Backslashes in stored names become '/' in the JSON output.
  for (WChar* p = wide; *p != 0; ++p)
    if (*p == '\\') *p = '/';
  char attributes[16], time[40], host[8];
  FormatAttributes(h, attributes, sizeof attributes);
  // Mode is given only for POSIX hosts and is null otherwise. Attributes are always given as a
  // plain number.
  std::string mode = h.hostSystem == kHostPosix ? JsonStringUtf8(attributes) : "null";
  std::string modified = "null";
  if (h.modified.IsPresent()) {
    std::snprintf(time, sizeof time, "%04u-%02u-%02uT%02u:%02u:%02u.%07u", h.modified.year,
                  h.modified.month, h.modified.day, h.modified.hour, h.modified.minute,
                  h.modified.second, h.modified.remainder);
    modified = JsonStringUtf8(time);
  }
  // When HostName has no name, the host is written as a bare JSON number.
  std::snprintf(host, sizeof host, "%u", h.hostSystem);
  const char* hostName = HostName(h.hostSystem);
  // The count lives in options, so entries from several archives listed with the same options form
  // one array. Only the first entry is preceded by a bare newline.
  std::fputs(options.jsonEntries++ > 0 ? ",\n" : "\n", stdout);
  std::printf(
      "{\"archive\": %s, \"name\": %s, \"type\": \"%s\", \"size\": %" PRIu64
      ", \"packed\": %" PRIu64
      ", \"method\": \"%s\", \"version\": %u, \"host\": %s, \"attributes\": %u, "
      "\"mode\": %s, \"modified\": %s, \"crc32\": \"%08X\", \"encrypted\": %s, "
      "\"solid\": %s, \"split_before\": %s, \"split_after\": %s}",
      JsonStringUtf8(archivePath).c_str(), JsonString(wide).c_str(),
      h.IsDirectory() ? "folder" : "file", h.unpackedTotal, h.packedTotal, MethodName(h.method),
      h.versionNeeded, hostName ? JsonStringUtf8(hostName).c_str() : host, h.attributes,
      mode.c_str(), modified.c_str(), h.dataCrc, (h.flags & kFileEncrypted) ? "true" : "false",
      (h.flags & kFileSolid) ? "true" : "false", (h.flags & kFileSplitBefore) ? "true" : "false",
      (h.flags & kFileSplitAfter) ? "true" : "false");
}

// An entry split over volumes counts once, with the packed bytes of all its pieces.
void Count(const FileHeader& h, ListTotals& totals) {
  // A piece with split-before continues an entry already counted. For a file in three volumes,
  // files grows by one and unpacked once, but packed sums all three pieces.
  if (!(h.flags & kFileSplitBefore)) {
    if (h.IsDirectory()) ++totals.directories;
    else ++totals.files;
    totals.unpacked += h.unpackedTotal;
  }
  totals.packed += h.packedTotal;
}

void ListEntry(const Archive& arc, const FileHeader& h, ListTotals& totals) {
  char flags[128], time[40], name[kNameUnits * 3 + 64], line[4096], attributes[16];
  FormatFlags(h, flags, sizeof flags);
  FormatAttributes(h, attributes, sizeof attributes);
  FormatTime(h.modified, time, sizeof time);
  // Sub-blocks are shown as <NAME> and are left out of the totals.
  if (h.type == kBlockSub) {
    char sub[kNameUnits * 3 + 64];
    std::snprintf(sub, sizeof sub, "<%s>", h.name);
    // The STM stream name is stored as little-endian byte pairs. For example, 6 bytes give 3
    // units, an odd trailing byte is ignored, and the length is clamped to leave room for the
    // terminator.
    if (std::strcmp(h.name, "STM") == 0 && h.extraData.Count() >= 2) {
      // The stream name: 16-bit units without a terminator.
      WChar wide[kNameUnits];
      size_t n = h.extraData.Count() / 2;
      if (n > kNameUnits - 1) n = kNameUnits - 1;
      for (size_t i = 0; i < n; ++i)
        wide[i] = static_cast<WChar>(h.extraData[2 * i] | h.extraData[2 * i + 1] << 8);
      wide[n] = 0;
      char stream[kNameUnits * 3];
      // A stream name that cannot be converted is shown empty: "<STM >".
      if (!WideToAnsi(wide, stream, sizeof stream)) stream[0] = 0;
      stream[sizeof stream - 1] = 0;
      std::snprintf(sub, sizeof sub, "<STM %s>", stream);
    } else if (std::strcmp(h.name, "CMT") == 0) {
      std::snprintf(sub, sizeof sub, "<CMT %s>", (h.attributes & kSubBlockWideText) ? "utf-16" : "8-bit");
    }
    std::snprintf(name, sizeof name, "%s", sub);
  } else {
    DisplayName(h, name, sizeof name);
    UseShownSeparators(name);
    Count(h, totals);
  }
  // The field widths match the column heading printed by ListArchive.
  std::snprintf(line, sizeof line, "%14" PRIu64 " %14" PRIu64 " %-7s %3u %8s %s %08X %-3u %s  %s",
                h.unpackedTotal, h.packedTotal, MethodName(h.method), h.versionNeeded,
                attributes, time, h.dataCrc, h.hostSystem, flags, name);
  UI().LogLine(line);
}
// The comment as it is stored, between two marker lines: on standard output with its own
// backslashes (a script's paths read as the installer reads them), control characters escaped.
void ShowComment(Archive& arc) {
  Array<uint8_t> comment;
  // Nothing is printed when there is no comment, it cannot be loaded, or it is empty.
  if (!arc.hasComment || !LoadComment(arc, comment) || comment.Count() == 0) return;
  UI().LogLine("Comment (the installer's script when this is a self-extractor):");
  // Anything already buffered on standard output is flushed before the comment's lines, which are
  // written with printf.
  std::fflush(stdout);
  std::string text(reinterpret_cast<const char*>(comment.Data()), comment.Count());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The buffer is sized for four output characters per input byte plus the terminator.
    std::string shown(line.size() * 4 + 1, '\0');
    EscapeControlCharacters(line.c_str(), &shown[0], shown.size());
    std::printf("  | %s\n", shown.c_str());
    // Skips past the '\n'. A comment ending in a newline therefore adds no empty last line.
    start = end + 1;
  }
  UI().LogLine("End of comment");
}

// Walks every volume: an end block moves on when ReadOnInNextVolume succeeds and stops otherwise.
// Only file blocks are written and counted; sub-blocks are skipped silently.
ListResult ListJson(Archive& arc, const char* path, ListOptions& options, ListTotals* totalsOut) {
  ListTotals totals;
  while (arc.IsOpen() && arc.ReadBlockHeader() != 0) {
    if (arc.currentType == kBlockEnd) {
      if (ReadOnInNextVolume(arc)) continue;
      break;
    }
    if (arc.currentType == kBlockFile) {
      WriteJsonEntry(path, arc.fileHeader, options);
      Count(arc.fileHeader, totals);
    }
    arc.SkipBlock();
  }
  if (totalsOut != nullptr) *totalsOut = totals;
  if (arc.IsOpen()) arc.Close();
  return ListResult::kListed;
}

}  // namespace

// Table style with the given password.
ListResult ListArchive(const char* path, const Password* password, ListTotals* totalsOut) {
  ListOptions options;
  options.password = password;
  return ListArchive(path, options, totalsOut);
}

ListResult ListArchive(const char* path, ListOptions& options, ListTotals* totalsOut) {
  // The archive reads through its own copy of the caller's password.
  Password own;
  if (options.password != nullptr) own.CopyFrom(*options.password);
  Archive arc(&own);
  // The first open tells a file that cannot be opened (kCannotOpen) from one that opens. After
  // closing, OpenChecked failing means the file was not taken as an archive (kNotArchive).
  if (!arc.OpenOrReport(path)) return ListResult::kCannotOpen;
  arc.Close();
  if (!arc.OpenChecked(path)) return ListResult::kNotArchive;
  if (options.style == ListStyle::kJson) return ListJson(arc, path, options, totalsOut);

  char line[2048];
  char shownPath[1025];
  ShownPath(path, shownPath, sizeof shownPath);
  std::snprintf(line, sizeof line, "Archive: %s", shownPath);
  UI().LogLine(line);
  char flags[256] = "";
  auto add = [&](bool on, const char* word) {
    if (!on) return;
    if (flags[0]) std::strncat(flags, ", ", sizeof flags - std::strlen(flags) - 1);
    std::strncat(flags, word, sizeof flags - std::strlen(flags) - 1);
  };
  const MainHeader& main = arc.mainHeader;
  // A nonzero archiveStart is the offset of an archive joined to a program.
  add(arc.archiveStart != 0, "self-extracting");
  add(arc.solid, "solid");
  add(main.flags & kMainVolume, "volume");
  add(main.flags & kMainNewNumbering, "new volume naming");
  add(arc.encryptedHeaders, "encrypted headers");
  add(arc.hasComment, "comment");
  add(main.flags & kMainLock, "locked");
  std::snprintf(line, sizeof line, "Offset %u, main flags 0x%04X%s%s, crypt version %u",
                arc.archiveStart, main.flags, flags[0] ? ": " : "", flags, main.cryptVersion);
  UI().LogLine(line);
  // The comment comes before the table, and only in verbose style.
  if (options.style == ListStyle::kVerbose) ShowComment(arc);
  UI().LogLine(
      "          Size         Packed Method  Ver Attr     Modified                    CRC      "
      "Host Flags  Name");

  ListTotals totals;
  while (arc.IsOpen() && arc.ReadBlockHeader() != 0) {
    switch (arc.currentType) {
      case kBlockFile:
        ListEntry(arc, arc.fileHeader, totals);
        break;
      case kBlockSub:
        ListEntry(arc, arc.subHeader, totals);
        break;
      case kBlockEnd: {
        const EndArchiveHeader& end = arc.endHeader;
        std::snprintf(line, sizeof line, "End of archive: flags 0x%04X%s%s", end.flags,
                      (end.flags & kEndNextVolume) ? ", continues in the next volume" : "",
                      (end.flags & kEndVolumeNumber) ? ", numbered volume" : "");
        UI().LogLine(line);
        if (end.flags & kEndVolumeNumber) {
          std::snprintf(line, sizeof line, "Volume number %u", end.volumeNumber);
          UI().LogLine(line);
        }
        break;
      }
      default:
        std::snprintf(line, sizeof line, "Block of type 0x%02X, flags 0x%04X, %" PRIu64 " bytes",
                      arc.currentType, arc.block.flags,
                      static_cast<uint64_t>(arc.nextBlock - arc.blockStart));
        UI().LogLine(line);
        break;
    }
    // At an end block the walk goes on in the next volume when there is one, without SkipBlock.
    // Otherwise the listing ends.
    if (arc.currentType == kBlockEnd) {
      if (ReadOnInNextVolume(arc)) continue;
      break;
    }
    arc.SkipBlock();
  }
  // These totals count entries as Count does: a split entry once, with all its packed bytes.
  std::snprintf(line, sizeof line, "%d files, %d folders, %" PRIu64 " bytes, %" PRIu64 " packed",
                totals.files, totals.directories, totals.unpacked, totals.packed);
  UI().LogLine(line);
  if (totalsOut != nullptr) *totalsOut = totals;
  if (arc.IsOpen()) arc.Close();
  return ListResult::kListed;
}
