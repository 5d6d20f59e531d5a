// Writes seed inputs for ppm_unpack_fuzzer: texts packed by our PPM encoder at several orders,
// whole streams (with escape sequences, a filter record and a switch to an LZ block) and coded
// bytes alone behind the target's own header, with the fuzzer's four option bytes in front.
#include <cstdio>
#include <string>
#include <vector>

#include "pack/filter_programs.h"
#include "pack/lz_bit_writer.h"
#include "pack/ppm_encoder.h"

namespace {
bool Write(const std::string& name, const std::vector<uint8_t>& seed) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  std::fwrite(seed.data(), 1, seed.size(), f);
  std::fclose(f);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::vector<std::string> inputs = {"", "a", "\x02\x02\x02 escapes \x02",
                                     "the quick brown fox jumps over the lazy dog; the quick "
                                     "brown fox jumps over the lazy cat"};
  std::string records;
  for (int i = 0; i < 300; i++) records += "rec" + std::to_string(i % 17) + "......" + char(i);
  inputs.push_back(records);
  int n = 0;
  const int orders[] = {2, 4, 6, 16, 64};
  for (size_t k = 0; k < inputs.size(); k++) {
    for (int order : orders) {
      PpmEncoder e(order, 1);
      std::vector<uint8_t> out;
      e.BeginFile(false, out);
      const auto* bytes = reinterpret_cast<const uint8_t*>(inputs[k].data());
      e.Encode(bytes, inputs[k].size(), out);
      if (order == 6) {
        // A filter record, a match copy and a switch to an LZ block that ends the file.
        FilterRecord r;
        r.code = &StandardFilterCode(StandardFilter::kDelta);
        r.blockLength = 16;
        r.registers = RecordRegisters(StandardFilter::kDelta, 16, 1);
        e.AddFilter(r, out);
        for (uint8_t s : {uint8_t(2), uint8_t(5), uint8_t(20)}) e.EncodeSymbol(s, out);
        e.Encode(bytes, inputs[k].size(), out);
        e.EndBlock(out);
        LzBitWriter w;
        w.Put(0, 2);
        for (int i = 0; i < 20; i++) w.Put(0, 4);  // an empty table set
        w.Align();
        out.insert(out.end(), w.bytes.begin(), w.bytes.end());
      } else {
        e.EndFile(out);
      }
      std::vector<uint8_t> seed = {uint8_t(order == 16 ? 2 : 0), 0, 0xFF, 0x0F};
      seed.insert(seed.end(), out.begin(), out.end());
      if (!Write(std::string(argv[1]) + "/seed" + std::to_string(n++), seed)) return 1;
      // The coded bytes alone, behind the target's header of the same order and memory.
      if (order <= 16) {
        std::vector<uint8_t> body = {1, uint8_t(order - 1), 0xFF, 0x0F};
        body.insert(body.end(), out.begin() + 2, out.end());
        if (!Write(std::string(argv[1]) + "/seed" + std::to_string(n++), body)) return 1;
      }
    }
  }
  return 0;
}
