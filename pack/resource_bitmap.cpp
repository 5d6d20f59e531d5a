// A bitmap resource is a .bmp file without its 14-byte file header: the DIB header, the colour
// table and the pixels right after it (the loader finds the pixels there, not by an offset).
#include <cstdlib>

#include "pack/resource_bitmap.h"

namespace {

constexpr size_t kFileHeader = 14;
constexpr uint16_t kDefaultLanguage = 0x409;

struct DibShape {
  long width = 0, height = 0;
  size_t headerAndColours = 0;  // the DIB header and its colour table
};

// The shape of a DIB (a bitmap resource, or a .bmp after its file header).
bool ReadDib(const uint8_t* dib, size_t size, DibShape& shape) {
  if (size < 12) return false;
  uint32_t header = Get32(dib);
  uint32_t bits, colours;
  if (header == 12) {  // the old core header: 16-bit sizes, 3-byte colours
    shape.width = Get16(dib + 4);
    shape.height = Get16(dib + 6);
    bits = Get16(dib + 10);
    colours = bits <= 8 ? (1u << bits) * 3 : 0;
  } else if (header >= 40 && header <= size) {
    shape.width = static_cast<int32_t>(Get32(dib + 4));
    shape.height = std::labs(static_cast<int32_t>(Get32(dib + 8)));  // negative: top-down
    bits = Get16(dib + 14);
    uint32_t compression = Get32(dib + 16), used = Get32(dib + 32);
    if (used > 256) return false;
    colours = 4 * (used != 0 ? used : bits <= 8 ? 1u << bits : 0);
    if (header == 40 && (compression == 3 || compression == 6))
      colours += compression == 3 ? 12 : 16;
  } else {
    return false;
  }
  if (bits == 0 || bits > 32 || shape.width <= 0 || shape.height <= 0) return false;
  shape.headerAndColours = header + colours;
  return shape.headerAndColours <= size;
}

}  // namespace

bool SetBitmapFromFile(ResourceTree& tree, uint16_t id, const PeBytes& bmp, std::string& error) {
  DibShape shape;
  if (bmp.size() < kFileHeader || bmp[0] != 'B' || bmp[1] != 'M' ||
      !ReadDib(bmp.data() + kFileHeader, bmp.size() - kFileHeader, shape)) {
    error = "not a Windows bitmap file (.bmp)";
    return false;
  }
  uint32_t pixels = Get32(&bmp[10]);
  if (pixels < kFileHeader + shape.headerAndColours || pixels >= bmp.size()) {
    error = "the bitmap file's pixels lie outside it";
    return false;
  }
  uint16_t language = kDefaultLanguage;
  if (const ResourceEntry* old = tree.Find(kResourceBitmap, id)) {
    language = old->language;
    DibShape own;
    if (ReadDib(old->data.data(), old->data.size(), own) &&
        (own.width != shape.width || own.height != shape.height)) {
      error = "the picture is " + std::to_string(shape.width) + " x " +
              std::to_string(shape.height) +
              " pixels; the installer's dialogs are laid out for a picture of " +
              std::to_string(own.width) + " x " + std::to_string(own.height) + " pixels";
      return false;
    }
  }
  ResourceEntry entry;
  entry.type = kResourceBitmap;
  entry.name = id;
  entry.language = language;
  entry.data.assign(bmp.begin() + kFileHeader, bmp.begin() + kFileHeader + shape.headerAndColours);
  entry.data.insert(entry.data.end(), bmp.begin() + pixels, bmp.end());
  tree.Remove(kResourceBitmap, id);
  tree.Set(std::move(entry));
  return true;
}
