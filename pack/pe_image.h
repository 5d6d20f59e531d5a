// The headers of a Windows program file (PE32 or PE32+) as the installer builder needs them to
// replace the resources of a stub: the section table, the alignments and the resource
// directory. Every offset and size is checked against the file before it is used; a file that
// cannot be parsed, or that is signed (changed resources would break the signature), is refused
// with a message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pack/pe_bytes.h"

struct PeSection {
  char name[8];
  uint32_t virtualSize;
  uint32_t virtualAddress;
  uint32_t rawSize;
  uint32_t rawPointer;
  uint32_t characteristics;
};

struct PeImage {
  bool pe32Plus = false;
  size_t optionalHeader = 0;  // file offset of the optional header
  size_t sectionTable = 0;    // file offset of the first section header
  uint32_t sizeOfHeaders = 0;
  uint32_t fileAlignment = 0;
  uint32_t sectionAlignment = 0;
  uint32_t dataDirectories = 0;
  std::vector<PeSection> sections;
  uint32_t resourceRva = 0;  // the resource directory, 0 when the program has none
  uint32_t resourceSize = 0;
  int resourceSection = -1;  // the section that holds the resource directory
};

// The headers of `file`; false with a message when they are malformed or the file is signed.
bool ParsePeImage(const PeBytes& file, PeImage& image, std::string& error);

// The RVA a new resource section gets in WithResourceSection: the old section's own place
// when it is the last in memory (it is rewritten there), else the end of the image (a new
// section is added and the old one emptied).
uint32_t NewResourceRva(const PeImage& image);

// `file` with `section` (built for NewResourceRva) as its resources: the sections laid out
// again, the resource directory, the image size, the initialised-data size and the checksum
// updated. False with a message when there is no room for another section header or a debug
// directory points where the layout moves it out of reach.
bool WithResourceSection(const PeBytes& file, const PeImage& image, const PeBytes& section,
                         PeBytes& out, std::string& error);

// The checksum of a program file as the loader computes it (the checksum field itself skipped).
uint32_t PeChecksum(const PeBytes& file, size_t checksumOffset);
