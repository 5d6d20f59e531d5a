// Branding an installer: the options of `vop a --sfx` that give the Windows installer the
// maker's icon, side picture, version information and execution level. The stub's bytes are
// changed in memory before they are written; the stub's file is never touched.
#pragma once
#include <string>
#include <vector>

#include "pack/pe_bytes.h"

struct BrandingOptions {
  std::string icon;                      // --icon FILE.ico
  std::string image;                     // --image FILE.bmp
  std::vector<std::string> versionInfo;  // --version-info KEY=VALUE, in order
  std::string executionLevel;            // --execution-level LEVEL

  bool Any() const {
    return !icon.empty() || !image.empty() || !versionInfo.empty() || !executionLevel.empty();
  }
};

// The stub `stubName` (its bytes in `stub`) with the options applied; false with a message when
// the stub is not a Windows program, cannot be rewritten, or a file given cannot be used.
bool BrandStub(const BrandingOptions& options, const std::string& stubName, PeBytes& stub,
               std::string& error);
