/*
 * Applies branding options to an installer stub's bytes in memory. It checks the bytes start with
 * the Windows program header and reads the stub's resource tree. It then changes the icon, the
 * side bitmap, the version information and the execution level, in that order, skipping any option
 * left empty. Next it writes a new image with the changed resources, and only then checks that
 * image against the installer's search window. The caller's buffer is swapped with the new image
 * only when every step succeeds, so any failure leaves the stub's bytes as they came in. Messages
 * from a file are prefixed with that file's name.
 */
#include "pack/stub_branding.h"

#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "archive/format.h"
#include "pack/archive_writer.h"
#include "pack/message_block.h"
#include "pack/pe_resources.h"
#include "pack/resource_bitmap.h"
#include "pack/resource_icon.h"
#include "pack/resource_manifest.h"
#include "pack/resource_version.h"
#include "resources/dialog_ids.h"

namespace {

// The message names only the path, so callers return it without adding a prefix of their own.
bool ReadInput(const std::string& path, PeBytes& bytes, std::string& error) {
  if (ReadWholeFile(path.c_str(), bytes)) return true;
  error = "cannot read " + path;
  return false;
}

// An installer looks for its translated texts and its archive from the start of its own file,
// within its first kSignatureSearchBuffer bytes: the branded program must leave room for both and
// must not hold the leading bytes of either (a picture or an icon could).
bool FitsTheSearch(const PeBytes& stub, std::string& error) {
  // The search window less the room the translated texts take and 16 further bytes. A program
  // larger than this leaves the archive beyond where the installer looks.
  const size_t limit = kSignatureSearchBuffer - 16 - kMessageBlockLimit;
  if (stub.size() > limit) {
    error = "the branded installer program would be " + std::to_string(stub.size()) +
            " bytes; an installer finds its archive only when its program is at most " +
            std::to_string(limit) + " bytes: use smaller or fewer images";
    return false;
  }
  // Both byte strings are searched for across the whole branded image. A match anywhere, for
  // example inside a picture's pixels, is refused.
  uint8_t signature[kSignatureSize];
  CopyArchiveSignature(signature);
  const std::string marker = std::string(2, '*') + "*messages**";  // kept in two pieces
  auto holds = [&](const uint8_t* bytes, size_t size) {
    return std::search(stub.begin(), stub.end(), bytes, bytes + size) != stub.end();
  };
  if (holds(signature, sizeof signature) ||
      holds(reinterpret_cast<const uint8_t*>(marker.data()), marker.size())) {
    error =
        "an image given holds the bytes an installer looks for to find its archive or its "
        "texts; change a pixel of it";
    return false;
  }
  return true;
}

}  // namespace

bool BrandStub(const BrandingOptions& options, const std::string& stubName, PeBytes& stub,
               std::string& error) {
  // Checked before parsing, so a non-Windows stub gets a message naming the branding options
  // rather than a resource parse error.
  if (stub.size() < 2 || stub[0] != 'M' || stub[1] != 'Z') {
    error = "--icon, --image, --version-info and --execution-level brand a Windows installer; " +
            stubName + " is not a Windows program";
    return false;
  }
  ResourceTree tree;
  if (!ReadResources(stub, tree, error)) {
    error = stubName + ": " + error;
    return false;
  }
  // One buffer serves both the icon and the image file; each read refills it.
  PeBytes file;
  if (!options.icon.empty()) {
    if (!ReadInput(options.icon, file, error)) return false;
    if (!SetIconFromFile(tree, IDI_INSTALLER, file, error)) {
      error = options.icon + ": " + error;
      return false;
    }
  }
  if (!options.image.empty()) {
    if (!ReadInput(options.image, file, error)) return false;
    if (!SetBitmapFromFile(tree, IDB_SIDE_BITMAP, file, error)) {
      error = options.image + ": " + error;
      return false;
    }
  }
  // Version and execution-level messages are returned without a prefix, as they come from option
  // values, not from a file.
  if (!options.versionInfo.empty() && !SetVersionInfo(tree, options.versionInfo, error))
    return false;
  if (!options.executionLevel.empty() && !SetExecutionLevel(tree, options.executionLevel, error))
    return false;
  PeBytes branded;
  // The rewritten image goes to a separate buffer, and stub is changed only by the swap below.
  // This is what keeps every failing return from touching the caller's bytes.
  if (!ReplaceResources(stub, tree, branded, error)) {
    error = stubName + ": " + error;
    return false;
  }
  // Checked on the rewritten image, since the added icons and pictures are what change its size
  // and content.
  if (!FitsTheSearch(branded, error)) return false;
  stub.swap(branded);
  return true;
}
