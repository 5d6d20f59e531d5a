/*
 * Restores the security descriptors and alternate data streams that sub-blocks record, onto the
 * file extracted just before them. ProcessSubBlock picks the step by the sub-header's name: "ACL"
 * goes to RestoreSecurity (only when the options ask for it), and "STM" goes to RestoreStream.
 * Both steps do nothing unless HasSecurityAndStreams holds. RestoreSecurity enables the extra
 * privileges once per process, using the two namespace flags, and asks for the SACL as well only
 * if they were granted. RestoreStream checks the stored stream name with IsPlainStreamName before
 * joining it to the host's name, then writes the stream and puts back the host's times and
 * read-only attribute.
 */
#include "extract/metadata.h"

#include <cstring>

#include "archive/archive.h"
#include "extract/archive_comment.h"
#include "extract/extract_options.h"
#include "platform/array.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/security.h"
#include "report/error_reporter.h"
#include "report/messages.h"
#include "report/user_interface.h"

namespace {
// Set on the first EnablePrivileges call, so the system is asked only once per process; the second
// flag keeps the answer for every later ACL.
bool g_privilegesRequested = false;
bool g_securityPrivilegeHeld = false;

constexpr uint32_t kOwnerGroupDacl = 7;  // OWNER | GROUP | DACL_SECURITY_INFORMATION
constexpr uint32_t kSacl = 8;            // SACL_SECURITY_INFORMATION
constexpr uint32_t kReadOnly = 1;

// A stream name ends at the first control character or at the first character that separates
// paths, names a drive or acts as a wildcard.
bool IsForbiddenInName(WChar c) {
  return c < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
         c == '<' || c == '>' || c == '|';
}
}  // namespace

// Example: ":Zone.Identifier:$DATA" has 22 units. The scan stops at the second ':' (end 16), so
// the name is 15 units and not all dots. Then name[16] is ':', 18 <= 21 and name[17] is '$', and
// D, A, T, A are all letters, so the result is true.
bool IsPlainStreamName(const WChar* name, size_t units) {
  if (units < 2 || name[0] != ':') return false;
  size_t end = 1;
  while (end < units && !IsForbiddenInName(name[end])) ++end;
  size_t length = end - 1;
  // A lone ":" leaves an empty name.
  if (length == 0) return false;
  bool dots = true;
  // A name made only of dots (".", "..", "...") is rejected.
  for (size_t i = 1; i < end; ++i) dots = dots && name[i] == '.';
  if (dots) return false;
  if (end == units) return true;
  // Only a type may follow: ':' and a name of '$' and letters.
  if (name[end] != ':' || end + 2 > units - 1 || name[end + 1] != '$') return false;
  for (size_t i = end + 2; i < units; ++i) {
    WChar c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

void ProcessSubBlock(const ExtractOptions& options, Archive& arc, const char* name,
                     const WChar* wideName) {
  const char* kind = arc.subHeader.name;
  // Any other sub-block kind is ignored here.
  if (options.restoreSecurity && std::strcmp(kind, "ACL") == 0) RestoreSecurity(arc, name, wideName);
  if (std::strcmp(kind, "STM") == 0) RestoreStream(arc, name, wideName);
}

void EnablePrivileges() {
  if (g_privilegesRequested) return;
  g_privilegesRequested = true;
  g_securityPrivilegeHeld = EnableSecurityPrivileges();
}

void RestoreSecurity(Archive& arc, const char* name, const WChar* wideName) {
  if (!HasSecurityAndStreams()) return;
  Array<uint8_t> descriptor;
  // An empty descriptor has nothing to apply.
  if (!ReadSubBlockData(arc, &descriptor, nullptr)) return;
  if (descriptor.Count() == 0) return;
  EnablePrivileges();
  // The SACL is only included when the privilege was granted, since otherwise setting it could
  // fail the whole call.
  uint32_t information = kOwnerGroupDacl | (g_securityPrivilegeHeld ? kSacl : 0);
  if (!SetSecurityByName(name, wideName, information, descriptor.Data())) {
    ReportError(kMsgMetadataError, arc.Name(), name);  // no text: nothing is shown
    Errors().RecordError(kExitWarning);
  }
}

void RestoreStream(Archive& arc, const char* name, const WChar* wideName) {
  if (!HasSecurityAndStreams()) return;
  WChar host[kNameUnits];
  // The wide name is used when present; otherwise the narrow name is converted, and if that fails
  // the stream is skipped with nothing recorded.
  if (wideName != nullptr && wideName[0] != 0) {
    std::memcpy(host, wideName, (WideLength(wideName) + 1) * sizeof(WChar));
  } else if (!AnsiToWide(name, host, kNameUnits)) {
    return;
  }
  host[kNameUnits - 1] = 0;

  const Array<uint8_t>& extra = arc.subHeader.extraData;
  // The extra data holds the stream name as little-endian UTF-16, two bytes per unit; an odd last
  // byte is ignored.
  size_t streamUnits = extra.Count() / 2;
  size_t hostUnits = WideLength(host);
  // A name that is too long, or is not a plain stream name and so could reach another file,
  // is damaged data: the stream is skipped.
  if (streamUnits >= kNameUnits || hostUnits + streamUnits >= 1026) {
    Errors().RecordError(kExitCrc);
    return;
  }
  WChar stored[kNameUnits];
  for (size_t i = 0; i < streamUnits; ++i)
    stored[i] = static_cast<WChar>(extra[2 * i] | (extra[2 * i + 1] << 8));
  if (!IsPlainStreamName(stored, streamUnits)) {
    Errors().RecordError(kExitCrc);
    return;
  }
  // A one-character host name would read as a drive letter before the stream's colon.
  WChar streamName[kNameUnits + 4];
  size_t at = 0;
  // Example: host "a" and stream ":s" give ".\a:s" instead of "a:s".
  if (hostUnits == 1) {
    streamName[at++] = '.';
    streamName[at++] = '\\';
  }
  // Both copies stop at kNameUnits - 1 units, so the terminator always fits.
  for (size_t i = 0; i < hostUnits && at < kNameUnits - 1; ++i) streamName[at++] = host[i];
  for (size_t i = 0; i < streamUnits && at < kNameUnits - 1; ++i) streamName[at++] = stored[i];
  streamName[at] = 0;

  FindData hostData;
  bool found = FindOne(name, wideName, &hostData);
  bool clearedReadOnly = false;
  // A read-only host is made writable for the stream's creation; its attributes are set back as
  // found at the end.
  if (found && (hostData.attributes & kReadOnly)) {
    SetAttributesByName(name, wideName, hostData.attributes & ~kReadOnly);
    clearedReadOnly = true;
  }

  char narrowStream[kNameUnits];
  // If the conversion fails, the narrow name is left empty and creation relies on the wide name.
  if (!WideToAnsi(streamName, narrowStream, sizeof narrowStream)) narrowStream[0] = 0;
  narrowStream[kNameUnits - 1] = 0;
  {
    File stream;
    if (stream.CreateOrReport(narrowStream, streamName)) {
      // The scope closes the stream before the host is reopened to set its times.
      if (ReadSubBlockData(arc, nullptr, &stream)) stream.Close();
    }
  }
  if (found) {
    // Writing the stream touched the host's times: put back what it had.
    File hostFile;
    if (hostFile.Open(name, wideName, true, true))
      hostFile.SetRawTimes(hostData.creationFileTime, hostData.accessFileTime,
                           hostData.writeFileTime);
  }
  if (clearedReadOnly) SetAttributesByName(name, wideName, hostData.attributes);
}
