#include "pack/pe_image.h"

#include <algorithm>
#include <cstring>

namespace {

// Fields of the optional header, by offset from its start.
constexpr size_t kSizeOfInitializedData = 8;
constexpr size_t kSectionAlignment = 32;
constexpr size_t kFileAlignment = 36;
constexpr size_t kSizeOfImage = 56;
constexpr size_t kSizeOfHeaders = 60;
constexpr size_t kCheckSum = 64;
constexpr size_t kDirectoryCount32 = 92;
constexpr size_t kDirectoryCount64 = 108;

constexpr int kResourceDirectory = 2;
constexpr int kSecurityDirectory = 4;
constexpr int kDebugDirectory = 6;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kDebugEntrySize = 28;
constexpr uint32_t kMaxSections = 96;

size_t DirectoryCountOffset(const PeImage& image) {
  return image.optionalHeader + (image.pe32Plus ? kDirectoryCount64 : kDirectoryCount32);
}

size_t DirectoryOffset(const PeImage& image, int index) {
  return DirectoryCountOffset(image) + 4 + 8 * static_cast<size_t>(index);
}

uint64_t SectionEnd(const PeSection& s) {
  return static_cast<uint64_t>(s.virtualAddress) + std::max(s.virtualSize, s.rawSize);
}

bool Fail(std::string& error, const std::string& message) {
  error = message;
  return false;
}

}  // namespace

bool ParsePeImage(const PeBytes& file, PeImage& image, std::string& error) {
  image = PeImage();
  const uint8_t* p = file.data();
  if (!InRange(0, 64, file.size()) || p[0] != 'M' || p[1] != 'Z')
    return Fail(error, "not a Windows program (no MZ header)");
  uint32_t pe = Get32(p + 0x3C);
  if (!InRange(pe, 24, file.size()) || std::memcmp(p + pe, "PE\0\0", 4) != 0)
    return Fail(error, "not a Windows program (no PE header where the MZ header points)");
  uint32_t sectionCount = Get16(p + pe + 6);
  uint32_t optionalSize = Get16(p + pe + 20);
  image.optionalHeader = pe + 24;
  if (!InRange(image.optionalHeader, optionalSize, file.size()) || optionalSize < 2)
    return Fail(error, "the program's optional header is cut short");
  uint16_t magic = Get16(p + image.optionalHeader);
  if (magic != 0x10B && magic != 0x20B)
    return Fail(error, "the program is neither PE32 nor PE32+ (optional header magic)");
  image.pe32Plus = magic == 0x20B;
  size_t countAt = DirectoryCountOffset(image);
  if (countAt + 4 > image.optionalHeader + optionalSize)
    return Fail(error, "the program's optional header is too short for its fields");
  uint32_t directories = Get32(p + countAt);
  if (directories > 16 || countAt + 4 + 8ull * directories > image.optionalHeader + optionalSize)
    return Fail(error, "the program's data directories do not fit its optional header");
  if (directories <= kResourceDirectory)
    return Fail(error, "the program's headers have no entry for a resource directory");
  image.dataDirectories = directories;
  image.sectionAlignment = Get32(p + image.optionalHeader + kSectionAlignment);
  image.fileAlignment = Get32(p + image.optionalHeader + kFileAlignment);
  image.sizeOfHeaders = Get32(p + image.optionalHeader + kSizeOfHeaders);
  auto powerOfTwo = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
  if (!powerOfTwo(image.fileAlignment) || !powerOfTwo(image.sectionAlignment) ||
      image.fileAlignment > 0x10000 || image.sectionAlignment > 0x10000000)
    return Fail(error, "the program's file or section alignment is not a power of two");
  if (directories > kSecurityDirectory &&
      Get32(p + DirectoryOffset(image, kSecurityDirectory) + 4) != 0)
    return Fail(error,
                "the stub is signed; changed resources would break its signature: brand an "
                "unsigned stub and sign the installer afterwards");

  if (sectionCount == 0 || sectionCount > kMaxSections)
    return Fail(error, "the program has no sections or too many");
  image.sectionTable = image.optionalHeader + optionalSize;
  if (!InRange(image.sectionTable, kSectionHeaderSize * sectionCount, file.size()) ||
      image.sectionTable + kSectionHeaderSize * sectionCount > image.sizeOfHeaders ||
      image.sizeOfHeaders > file.size())
    return Fail(error, "the program's section table lies outside its headers");
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const uint8_t* h = p + image.sectionTable + kSectionHeaderSize * i;
    PeSection s;
    std::memcpy(s.name, h, 8);
    s.virtualSize = Get32(h + 8);
    s.virtualAddress = Get32(h + 12);
    s.rawSize = Get32(h + 16);
    s.rawPointer = Get32(h + 20);
    s.characteristics = Get32(h + 36);
    if (s.rawSize != 0 && !InRange(s.rawPointer, s.rawSize, file.size()))
      return Fail(error, "a section of the program lies past the end of the file");
    if (s.rawSize != 0 && s.rawPointer < image.sizeOfHeaders)
      return Fail(error, "a section of the program overlaps its headers");
    if (SectionEnd(s) > 0xFFFFFFFFull)
      return Fail(error, "a section of the program lies past 4 GB");
    image.sections.push_back(s);
  }
  // Sections must not share file bytes or memory: the layout below moves them one by one.
  std::vector<const PeSection*> byFile, byMemory;
  for (const PeSection& s : image.sections) {
    if (s.rawSize != 0) byFile.push_back(&s);
    byMemory.push_back(&s);
  }
  std::sort(byFile.begin(), byFile.end(),
            [](const PeSection* a, const PeSection* b) { return a->rawPointer < b->rawPointer; });
  for (size_t i = 1; i < byFile.size(); ++i)
    if (static_cast<uint64_t>(byFile[i - 1]->rawPointer) + byFile[i - 1]->rawSize >
        byFile[i]->rawPointer)
      return Fail(error, "two sections of the program share bytes of the file");
  std::sort(byMemory.begin(), byMemory.end(), [](const PeSection* a, const PeSection* b) {
    return a->virtualAddress < b->virtualAddress;
  });
  for (size_t i = 1; i < byMemory.size(); ++i)
    if (SectionEnd(*byMemory[i - 1]) > byMemory[i]->virtualAddress)
      return Fail(error, "two sections of the program overlap in memory");

  if (directories > kResourceDirectory) {
    image.resourceRva = Get32(p + DirectoryOffset(image, kResourceDirectory));
    image.resourceSize = Get32(p + DirectoryOffset(image, kResourceDirectory) + 4);
  }
  if (image.resourceRva != 0) {
    for (size_t i = 0; i < image.sections.size(); ++i)
      if (image.sections[i].virtualAddress == image.resourceRva)
        image.resourceSection = static_cast<int>(i);
    if (image.resourceSection < 0)
      return Fail(error,
                  "the program's resources do not begin a section of their own; this builder "
                  "only rewrites a resource section");
  }
  return true;
}

uint32_t NewResourceRva(const PeImage& image) {
  uint64_t end = 0;
  int last = -1;
  for (size_t i = 0; i < image.sections.size(); ++i) {
    if (SectionEnd(image.sections[i]) > end) {
      end = SectionEnd(image.sections[i]);
      last = static_cast<int>(i);
    }
  }
  if (last >= 0 && last == image.resourceSection) return image.sections[last].virtualAddress;
  return static_cast<uint32_t>(AlignUp(end, image.sectionAlignment));
}

bool WithResourceSection(const PeBytes& file, const PeImage& image, const PeBytes& section,
                         PeBytes& out, std::string& error) {
  std::vector<PeSection> sections = image.sections;
  uint32_t rva = NewResourceRva(image);
  uint32_t rawSize = static_cast<uint32_t>(AlignUp(section.size(), image.fileAlignment));
  int target = image.resourceSection;
  int64_t initialisedChange = static_cast<int64_t>(rawSize);
  if (target >= 0) initialisedChange -= sections[target].rawSize;
  if (target < 0 || sections[target].virtualAddress != rva) {
    // The old section stays in memory as zeros (nothing points into it any more) but leaves
    // the file; the new one goes after the last section.
    if (target >= 0) {
      sections[target].rawSize = 0;
      sections[target].rawPointer = 0;
      std::memcpy(sections[target].name, ".unused\0", 8);
    }
    if (image.sectionTable + kSectionHeaderSize * (sections.size() + 1) > image.sizeOfHeaders)
      return Fail(error, "the program's headers have no room for another section");
    PeSection added;
    std::memcpy(added.name, ".rsrc\0\0\0", 8);
    added.virtualAddress = rva;
    added.characteristics = 0x40000040;  // initialised data, readable
    sections.push_back(added);
    target = static_cast<int>(sections.size()) - 1;
  }
  sections[target].virtualSize = static_cast<uint32_t>(section.size());
  sections[target].rawSize = rawSize;

  // The file again: the headers, then every section's bytes in their old order, each at the
  // next aligned offset; the new resource section in its old place or at the end.
  std::vector<size_t> order;
  for (size_t i = 0; i < sections.size(); ++i)
    if (sections[i].rawSize != 0) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    uint64_t pa = a < image.sections.size() ? image.sections[a].rawPointer : UINT64_MAX;
    uint64_t pb = b < image.sections.size() ? image.sections[b].rawPointer : UINT64_MAX;
    return pa < pb;
  });
  uint64_t imageEnd = image.sizeOfHeaders;
  for (const PeSection& s : image.sections)
    if (s.rawSize != 0) imageEnd = std::max<uint64_t>(imageEnd, s.rawPointer + s.rawSize);
  out.assign(file.begin(), file.begin() + image.sizeOfHeaders);
  // Maps an offset of the old file to the new one (the debug directory points by offsets).
  std::vector<std::pair<uint64_t, int64_t>> moved;  // old start, shift
  for (size_t i : order) {
    PadTo(out, image.fileAlignment);
    uint32_t at = static_cast<uint32_t>(out.size());
    if (static_cast<int>(i) == target) {
      out.insert(out.end(), section.begin(), section.end());
      out.resize(at + rawSize, 0);
    } else {
      const PeSection& old = image.sections[i];
      out.insert(out.end(), file.begin() + old.rawPointer,
                 file.begin() + old.rawPointer + old.rawSize);
    }
    sections[i].rawPointer = at;
  }
  // Bytes after the image (none in our stubs) stay after it.
  out.insert(out.end(), file.begin() + imageEnd, file.end());

  for (size_t i = 0; i < sections.size(); ++i) {
    uint8_t* h = out.data() + image.sectionTable + kSectionHeaderSize * i;
    if (i >= image.sections.size()) std::memset(h, 0, kSectionHeaderSize);
    const PeSection& s = sections[i];
    std::memcpy(h, s.name, 8);
    Put32(h + 8, s.virtualSize);
    Put32(h + 12, s.virtualAddress);
    Put32(h + 16, s.rawSize);
    Put32(h + 20, s.rawPointer);
    Put32(h + 36, s.characteristics);
  }
  uint8_t* coff = out.data() + image.optionalHeader - 20;
  Put16(coff + 2, static_cast<uint32_t>(sections.size()));
  uint8_t* optional = out.data() + image.optionalHeader;
  int64_t initialised = Get32(optional + kSizeOfInitializedData) + initialisedChange;
  Put32(optional + kSizeOfInitializedData,
        static_cast<uint32_t>(std::max<int64_t>(0, initialised)));
  uint64_t end = 0;
  for (const PeSection& s : sections) end = std::max(end, SectionEnd(s));
  Put32(optional + kSizeOfImage, static_cast<uint32_t>(AlignUp(end, image.sectionAlignment)));
  Put32(out.data() + DirectoryOffset(image, kResourceDirectory), rva);
  Put32(out.data() + DirectoryOffset(image, kResourceDirectory) + 4,
        static_cast<uint32_t>(section.size()));

  // Debug entries name the file offset of their data: follow it to where its section went.
  if (image.dataDirectories > kDebugDirectory) {
    uint32_t debugRva = Get32(out.data() + DirectoryOffset(image, kDebugDirectory));
    uint32_t debugSize = Get32(out.data() + DirectoryOffset(image, kDebugDirectory) + 4);
    for (size_t i = 0; debugRva != 0 && i < sections.size(); ++i) {
      const PeSection& s = sections[i];
      if (debugRva < s.virtualAddress || debugRva - s.virtualAddress >= s.rawSize) continue;
      uint64_t at = s.rawPointer + (debugRva - s.virtualAddress);
      for (uint64_t e = 0;
           e + kDebugEntrySize <= debugSize && InRange(at + e, kDebugEntrySize, out.size());
           e += kDebugEntrySize) {
        uint8_t* entry = out.data() + at + e;
        uint32_t pointer = Get32(entry + 24);
        if (pointer == 0) continue;
        bool found = false;
        for (size_t k = 0; k < image.sections.size() && !found; ++k) {
          const PeSection& old = image.sections[k];
          if (old.rawSize == 0 || pointer < old.rawPointer ||
              pointer - old.rawPointer >= old.rawSize)
            continue;
          if (sections[k].rawSize == 0) break;  // the data was in the old resource section
          Put32(entry + 24, sections[k].rawPointer + (pointer - old.rawPointer));
          found = true;
        }
        if (!found && pointer >= imageEnd) {
          Put32(entry + 24, static_cast<uint32_t>(pointer + (out.size() - file.size())));
          found = true;
        }
        if (!found) return Fail(error, "the program's debug directory points outside its sections");
      }
    }
  }
  size_t checksumAt = image.optionalHeader + kCheckSum;
  Put32(out.data() + checksumAt, PeChecksum(out, checksumAt));
  return true;
}

uint32_t PeChecksum(const PeBytes& file, size_t checksumOffset) {
  uint64_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    if (i == checksumOffset || i == checksumOffset + 2) continue;
    uint32_t word = file[i] | (i + 1 < file.size() ? file[i + 1] << 8 : 0);
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + file.size());
}
