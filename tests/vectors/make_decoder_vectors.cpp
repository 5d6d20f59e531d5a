// Writes the decoder vectors of tests/vectors/: packed streams from our encoders, one or a few
// KiB each, for every method, level family and filter, and the list vectors.txt with the size
// and SHA-256 of the bytes each stream must decode to. Run once, by hand; the files are
// committed and decoder_vectors_test.cpp checks the decoder against them, so a change of the
// encoders never changes them (a better parse is no failure) while a change of the decoder's
// reading of old streams is.
// Usage: make_decoder_vectors DIR
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pack/entry_packer.h"
#include "pack/filter_code.h"
#include "pack/filter_programs.h"
#include "pack/filter_transforms.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"
#include "tests/support/sample_files.h"
#include "tests/support/sha256.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Words(size_t size, uint32_t seed) {
  static const char* kWords[] = {"window", "table", "match", "literal", "the",  "of",
                                 "stream", "block", "filter", "and",    "code", "distance",
                                 "length", "model", "escape", "order",  "a",    "to"};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < size) {
    const char* w = kWords[rng() % 18];
    b.insert(b.end(), w, w + std::strlen(w));
    uint32_t r = rng() % 12;
    b.push_back(r == 0 ? '\n' : r == 1 ? ',' : ' ');
  }
  b.resize(size);
  return b;
}

Bytes Noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Text, noise, runs and code: every symbol kind of the LZ levels.
Bytes Mixed(uint32_t seed) {
  Bytes runs(600, 'x');
  for (size_t i = 300; i < runs.size(); i++) runs[i] = static_cast<uint8_t>(i % 3);
  Bytes text = Words(5000, seed);
  return Cat({text, Noise(400, seed), runs, sample::X86Like(1500, seed), text});
}

// Repeats at distances past 0x2000 and 0x40000, and more than the 4 MiB window in all.
Bytes Far() {
  Bytes key = Noise(1000, 77);
  Bytes data = Cat({key, Words(4000, 5), key});
  Bytes filler(300000);
  for (size_t i = 0; i < filler.size(); i++) filler[i] = static_cast<uint8_t>("fill"[i % 4]);
  data = Cat({data, filler, key});
  Bytes tail(4400000 - data.size());
  for (size_t i = 0; i < tail.size(); i++) tail[i] = static_cast<uint8_t>(i / 65536);
  return Cat({data, tail, key, Words(2000, 6)});
}

// Records of a counter and two fixed bytes, which LZ packs far smaller than PPM.
Bytes Counters(uint32_t count) {
  Bytes b;
  for (uint32_t i = 0; i < count; i++) {
    b.push_back(static_cast<uint8_t>(i));
    b.push_back(static_cast<uint8_t>(i >> 8));
    b.push_back(0x11);
    b.push_back(0x22);
  }
  return b;
}

struct File {
  Bytes packed;
  Bytes plain;
  int version = LzEncoder::kUnpackVersion;
};

std::FILE* list = nullptr;
std::string dir;

// Checks that our decoder reads the files back, then writes them: one stream per file, files
// after the first continuing the solid stream.
bool Write(const std::string& name, const std::string& what, const std::vector<File>& files) {
  struct Io : UnpackStream {
    const Bytes* in = nullptr;
    size_t at = 0;
    Bytes out;
    int ReadPacked(uint8_t* buffer, int size) override {
      size_t n = std::min(in->size() - at, static_cast<size_t>(size));
      std::memcpy(buffer, in->data() + at, n);
      at += n;
      return static_cast<int>(n);
    }
    void WriteUnpacked(const uint8_t* data, size_t size) override {
      out.insert(out.end(), data, data + size);
    }
  } io;
  Unpacker u(io);
  u.Init();
  for (const File& f : files)
    if (f.plain.empty()) return false;
  std::fprintf(list, "# %s\n", what.c_str());
  for (size_t i = 0; i < files.size(); i++) {
    const File& f = files[i];
    io.in = &f.packed;
    io.at = 0;
    io.out.clear();
    u.SetOutputLimit(f.plain.size());
    u.Unpack(f.version, i > 0);
    if (io.out != f.plain) {
      std::fprintf(stderr, "make_decoder_vectors: %s file %zu does not round-trip\n",
                   name.c_str(), i);
      return false;
    }
    std::string file = name + (files.size() > 1 ? "." + std::to_string(i) : "") + ".bin";
    std::FILE* out = std::fopen((dir + "/" + file).c_str(), "wb");
    if (!out) return false;
    std::fwrite(f.packed.data(), 1, f.packed.size(), out);
    std::fclose(out);
    std::fprintf(list, "%s %d %s %zu %s\n", file.c_str(), f.version, i > 0 ? "solid" : "new",
                 f.plain.size(), sha256::Hex(f.plain).c_str());
    std::printf("%-28s %7zu -> %7zu\n", file.c_str(), f.packed.size(), f.plain.size());
  }
  return true;
}

File Lz(int level, const Bytes& data, size_t blockSymbols = 0) {
  LzEncoder e(level);
  if (blockSymbols) e.SetBlockSymbols(blockSymbols);
  File f{{}, data};
  e.BeginFile(false);
  e.Encode(data.data(), data.size(), f.packed);
  e.EndFile(f.packed);
  return f;
}

// restarts: how often the model must have started (1, and once more each time the heap ran full).
File Ppm(int order, int memoryMb, const Bytes& data, uint32_t restarts = 1) {
  PpmEncoder e(order, memoryMb);
  File f{{}, data};
  e.BeginFile(false, f.packed);
  e.Encode(data.data(), data.size(), f.packed);
  e.EndFile(f.packed);
  if (e.Model().restarts < restarts) {
    std::fprintf(stderr, "make_decoder_vectors: the PPM model started %u times, not %u\n",
                 e.Model().restarts, restarts);
    f.plain.clear();
  }
  return f;
}

// The files of one solid stream (or separate entries) through the archive writer's packer.
std::vector<File> Entries(PackMethod method, int level, bool solid, const std::vector<Bytes>& in,
                          const std::function<bool(const EntryPacker&)>& check = nullptr) {
  EntryPacker p(method, level, solid, "");
  std::vector<File> files;
  for (const Bytes& data : in) {
    PackedEntry e = p.Pack(data);
    if (check && !check(p)) return {};
    files.push_back({e.data, data, e.versionNeeded});
  }
  return files;
}

const size_t kHead = 700;  // bytes before the filtered block

// One block of data behind one filter record of type (its program, or code), in an LZ stream.
// original: the block before the encoder's transform, which the decoder must give back (none
// for the filters that have no transform here: the output is then what our decoder writes,
// which the test checks again with the program interpreted).
File Filtered(StandardFilter type, const Bytes& block, FilterRegisters regs,
              const Bytes* code = nullptr, const Bytes* original = nullptr) {
  LzEncoder e(3);
  File f;
  Bytes head = Words(kHead, 3);
  e.BeginFile(false);
  e.Encode(head.data(), head.size(), f.packed);
  FilterRecord r;
  r.code = code ? code : &StandardFilterCode(type);
  r.blockLength = static_cast<uint32_t>(block.size());
  r.registers = regs;
  e.AddFilter(r);
  e.Encode(block.data(), block.size(), f.packed);
  e.Encode(head.data(), head.size(), f.packed);
  e.EndFile(f.packed);
  // What the decoder writes: the block as the filter turns it back.
  struct Io : UnpackStream {
    const Bytes* in;
    size_t at = 0;
    Bytes out;
    int ReadPacked(uint8_t* buffer, int size) override {
      size_t n = std::min(in->size() - at, static_cast<size_t>(size));
      std::memcpy(buffer, in->data() + at, n);
      at += n;
      return static_cast<int>(n);
    }
    void WriteUnpacked(const uint8_t* data, size_t size) override {
      out.insert(out.end(), data, data + size);
    }
  } io;
  io.in = &f.packed;
  Unpacker u(io);
  u.Init();
  u.SetOutputLimit(1 << 20);
  u.Unpack(LzEncoder::kUnpackVersion, false);
  f.plain = io.out;
  if (original && f.plain != Cat({head, *original, head})) {
    std::fprintf(stderr, "make_decoder_vectors: filter %d does not give its block back\n",
                 static_cast<int>(type));
    f.plain.clear();
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dir = argv[1];
  list = std::fopen((dir + "/vectors.txt").c_str(), "w");
  if (!list) return 1;
  std::fprintf(list,
               "# Decoder vectors: FILE VERSION new|solid SIZE SHA-256 of the decoded bytes.\n"
               "# A solid line continues the stream of the line before it.\n");
  bool ok = true;
  const Bytes mixed = Mixed(1);
  // Levels 4 and 5 parse this input alike; lz-far is level 5's.
  for (int level = 1; level <= 4; level++)
    ok &= Write("lz-level" + std::to_string(level),
                "LZ level " + std::to_string(level) + " on text, noise, runs and code",
                {Lz(level, mixed)});
  ok &= Write("lz-table-differences", "LZ level 2, blocks of 300 symbols: tables as differences",
              {Lz(2, mixed, 300)});
  ok &= Write("lz-far", "LZ level 5: distances past 0x2000 and 0x40000, past the window's wrap",
              {Lz(5, Far())});
  {
    // A solid stream whose files end with each end-of-file marker.
    LzEncoder e(4);
    std::vector<File> files;
    const LzEncoder::FileEnd ends[] = {LzEncoder::FileEnd::kKeepTables,
                                       LzEncoder::FileEnd::kNewTables, LzEncoder::FileEnd::kAuto};
    for (int i = 0; i < 3; i++) {
      File f{{}, Cat({Words(2500, 10 + i), mixed})};
      e.BeginFile(i > 0);
      e.Encode(f.plain.data(), f.plain.size(), f.packed);
      e.EndFile(f.packed, ends[i]);
      files.push_back(f);
    }
    ok &= Write("lz-solid", "LZ level 4, solid: ends that keep the tables, ask for new ones, auto",
                files);
  }
  Bytes escapes = Words(6000, 8);
  for (size_t i = 0; i < escapes.size(); i += 61) escapes[i] = 2;  // the escape byte as data
  ok &= Write("ppm-order2", "PPM order 2, 1 MiB, escape bytes in the data",
              {Ppm(2, 1, escapes)});
  ok &= Write("ppm-order8", "PPM order 8, 4 MiB", {Ppm(8, 4, Cat({Words(8000, 9), mixed}))});
  ok &= Write("ppm-order64-restarts", "PPM order 64, 1 MiB: the heap fills, the model restarts",
              {Ppm(64, 1, Cat({Words(50000, 4), Noise(2000, 11)}), 2)});
  {
    auto both = [](const EntryPacker& p) { return p.UsedPpm() && p.UsedLz(); };
    std::vector<File> files =
        Entries(PackMethod::kAuto, 3, false,
                {Cat({Words(34000, 12), Counters(12000), Words(34000, 13)})}, both);
    if (files.empty()) std::fprintf(stderr, "make_decoder_vectors: auto did not switch coders\n");
    ok &= !files.empty() &&
          Write("auto-switch", "auto, level 3: PPM and LZ blocks inside one file", files);
  }
  ok &= Write("auto-solid", "auto, level 2, solid: text, a WAV sound, code",
              Entries(PackMethod::kAuto, 2, true,
                      {Words(30000, 14), sample::Wav(3000, 2, 16, 2), sample::X86Like(8000, 3)}));
  ok &= Write("lz-filters-solid", "LZ level 1 with the filter stage, solid: code, sound, image, table",
              Entries(PackMethod::kLz, 1, true,
                      {sample::X86Like(8000, 4), sample::Wav(3000, 2, 16, 5),
                       sample::Bmp(40, 30, 24, 6), sample::Table(900, 12, 7)}));

  // One vector per standard filter, and one program of our own that no decoder recognises.
  // Where the encoder has the filter's transform, the block is sent transformed and must come
  // back as it was.
  const Bytes code = sample::X86Like(3000, 20);
  const Bytes bundles = Noise(1600, 21);
  const Bytes wav = sample::Wav(700, 2, 16, 22);
  const Bytes bmp = sample::Bmp(24, 20, 24, 23);
  const Bytes table = sample::Table(250, 8, 24);
  Bytes text = Words(2000, 25);
  for (size_t i = 0; i < text.size(); i += 37) text[i] = 2;
  auto n = [](const Bytes& b) { return static_cast<uint32_t>(b.size()); };
  Bytes e8 = code, e8e9 = code, delta(table.size()), rgb(bmp.size()), audio(wav.size());
  ok &= EncodeCalls(e8.data(), n(e8), kHead, false);
  ok &= EncodeCalls(e8e9.data(), n(e8e9), kHead, true);
  EncodeDelta(table.data(), delta.data(), n(table), 8);
  const uint32_t bmpLine = 24 * 3;
  EncodeRgb(bmp.data(), rgb.data(), n(bmp), bmpLine, 1);
  EncodeAudio(wav.data(), audio.data(), n(wav), 2);
  const struct {
    const char* name;
    StandardFilter type;
    const Bytes& sent;
    FilterRegisters regs;
    const Bytes* original;
  } filters[] = {
      {"filter-e8", StandardFilter::kE8Call, e8, RecordRegisters(StandardFilter::kE8Call, n(e8), 0),
       &code},
      {"filter-e8e9", StandardFilter::kE8E9CallJump, e8e9,
       RecordRegisters(StandardFilter::kE8E9CallJump, n(e8e9), 0), &code},
      {"filter-itanium", StandardFilter::kIa64Branch, bundles,
       RecordRegisters(StandardFilter::kIa64Branch, n(bundles), 0), nullptr},
      {"filter-rgb", StandardFilter::kRgbImage, rgb,
       RecordRegisters(StandardFilter::kRgbImage, n(rgb), 0, bmpLine, 1), &bmp},
      {"filter-audio", StandardFilter::kAudio, audio,
       RecordRegisters(StandardFilter::kAudio, n(audio), 2), &wav},
      {"filter-delta", StandardFilter::kDelta, delta,
       RecordRegisters(StandardFilter::kDelta, n(delta), 8), &table},
      {"filter-uppercase", StandardFilter::kUpperCase, text,
       RecordRegisters(StandardFilter::kUpperCase, n(text), 0), nullptr},
  };
  for (const auto& f : filters) {
    File file = Filtered(f.type, f.sent, f.regs, nullptr, f.original);
    ok &= !file.plain.empty() &&
          Write(f.name, std::string(f.name) + ": one block behind the standard filter's program",
                {file});
  }
  // The Delta program with static data of its own: its CRC is no standard filter's, so every
  // decoder runs it on the filter machine.
  const Bytes own = BuildFilterCode(StandardFilterSource(StandardFilter::kDelta), {1, 2, 3, 4});
  File machine = Filtered(StandardFilter::kDelta, delta,
                          RecordRegisters(StandardFilter::kDelta, n(delta), 8), &own, &table);
  ok &= !own.empty() && !machine.plain.empty() &&
        Write("filter-machine", "a program of our own (the Delta listing, other static data)",
              {machine});
  {
    // A filter record inside a PPM block (escape, 3).
    PpmEncoder e(6, 2);
    Bytes filtered(table.size());
    EncodeDelta(table.data(), filtered.data(), static_cast<uint32_t>(table.size()), 8);
    FilterRecord r;
    r.code = &StandardFilterCode(StandardFilter::kDelta);
    r.blockLength = static_cast<uint32_t>(table.size());
    r.registers = RecordRegisters(StandardFilter::kDelta, r.blockLength, 8);
    File f{{}, Cat({text, table, text})};
    e.BeginFile(false, f.packed);
    e.Encode(text.data(), text.size(), f.packed);
    e.AddFilter(r, f.packed);
    e.Encode(filtered.data(), filtered.size(), f.packed);
    e.Encode(text.data(), text.size(), f.packed);
    e.EndFile(f.packed);
    ok &= Write("ppm-filter", "PPM order 6 with a Delta filter record", {f});
  }
  std::fclose(list);
  return ok ? 0 : 1;
}
