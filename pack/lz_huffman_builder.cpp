// Huffman code lengths by the classic two-queue merge over symbols sorted by frequency. When the
// longest code exceeds the limit, frequencies are halved (keeping every used symbol at least 1)
// and the lengths built again; the few rounds this takes cost nothing next to the data.
#include "pack/lz_huffman_builder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One round without a limit; returns the longest length.
int BuildUnlimited(const uint32_t* freqs, int count, uint8_t* lengths) {
  std::vector<int> order;
  for (int i = 0; i < count; i++)
    if (freqs[i]) order.push_back(i);
  std::memset(lengths, 0, static_cast<size_t>(count > 0 ? count : 0));
  if (order.empty()) return 0;
  if (order.size() == 1) {
    lengths[order[0]] = 1;
    return 1;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return freqs[a] < freqs[b]; });
  size_t n = order.size();
  // Nodes 0..n-1 are leaves, n.. are merged nodes; parent links give the depths.
  std::vector<uint64_t> weight(2 * n);
  std::vector<int> parent(2 * n, -1);
  for (size_t i = 0; i < n; i++) weight[i] = freqs[order[i]];
  size_t leaf = 0, merged = n, next = n;
  auto take = [&]() -> size_t {
    if (leaf < n && (merged >= next || weight[leaf] <= weight[merged])) return leaf++;
    return merged++;
  };
  while (next < 2 * n - 1) {
    size_t a = take();
    size_t b = take();
    weight[next] = weight[a] + weight[b];
    parent[a] = parent[b] = static_cast<int>(next);
    next++;
  }
  std::vector<int> depth(2 * n, 0);
  int longest = 0;
  for (size_t i = 2 * n - 2; i-- > 0;) {
    depth[i] = depth[parent[i]] + 1;
    if (i < n) {
      lengths[order[i]] = static_cast<uint8_t>(std::min(depth[i], 255));
      longest = std::max(longest, depth[i]);
    }
  }
  return longest;
}

}  // namespace

void BuildCodeLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths) {
  std::vector<uint32_t> scaled(freqs, freqs + count);
  for (;;) {
    if (BuildUnlimited(scaled.data(), count, lengths) <= maxLength) return;
    for (auto& f : scaled)
      if (f) f = (f >> 1) | 1;
  }
}

void BuildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
  uint32_t cnt[16] = {};
  for (int i = 0; i < count; i++) cnt[lengths[i]]++;
  cnt[0] = 0;
  uint32_t next[16] = {};
  for (int len = 1; len < 16; len++) next[len] = (next[len - 1] + cnt[len - 1]) << 1;
  for (int i = 0; i < count; i++)
    codes[i] = lengths[i] ? static_cast<uint16_t>(next[lengths[i]]++) : 0;
}
