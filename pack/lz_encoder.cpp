// The LZ encoder's driver: builds the parts for the level (a match finder and the parser that
// searches it, the sequence store and the block writer), feeds the window, and writes the
// markers between blocks, segments and files.
//
// Parsing mirrors the decoder's match state (the four recent distances and the last length)
// so that each match can be sent in its cheapest form. Symbols of a block are kept in the
// sequence store until the block is full; then the block writer builds the tables from their
// frequencies and writes them.
#include "pack/lz_encoder.h"

#include <algorithm>

#include "pack/lz_binary_tree_finder.h"
#include "pack/lz_block_writer.h"
#include "pack/lz_hash_chain_finder.h"
#include "pack/lz_lazy_parser.h"
#include "pack/lz_optimal_parser.h"
#include "pack/lz_sequence_store.h"
#include "pack/lz_window.h"

// ---- set-up ------------------------------------------------------------------------------------

LzEncoder::LzEncoder(int level)
    : window_(new LzWindow),
      writer_(new LzBlockWriter),
      store_(new LzSequenceStore(*window_, *writer_)) {
  level = std::min(5, std::max(1, level));
  if (level >= 4) {
    auto finder = std::make_unique<LzBinaryTreeFinder>(*window_, level);
    parser_ = std::make_unique<LzOptimalParser>(*window_, *finder, *store_, *writer_, level);
    finder_ = std::move(finder);
  } else {
    auto finder = std::make_unique<LzHashChainFinder>(*window_, level);
    parser_ = std::make_unique<LzLazyParser>(*window_, *finder, *store_, *writer_, level);
    finder_ = std::move(finder);
  }
  ResetStream();
}

LzEncoder::~LzEncoder() = default;

void LzEncoder::ResetStream() {
  window_->Reset();
  finder_->Reset();
  parser_->Reset();
  store_->Reset();
  writer_->Reset();
}

void LzEncoder::BeginFile(bool solidContinue) {
  if (!solidContinue) ResetStream();
  writer_->ResetSink();
}

const LzEncoder::SymbolCounts& LzEncoder::Counts() const { return store_->Counts(); }

void LzEncoder::SetBlockSymbols(size_t count) { store_->SetBlockSymbols(count); }

void LzEncoder::AddFilter(const FilterRecord& record) { store_->AddFilter(record); }

// ---- input -------------------------------------------------------------------------------------

void LzEncoder::Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  Feed(data, size, out);
  writer_->Drain(out);
}

void LzEncoder::Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  LzWindow& w = *window_;
  while (size > 0) {
    if (w.end == LzWindow::kBufSize) {
      parser_->Parse(w.end - LzWindow::kLookahead);
      Slide();
    }
    uint32_t chunk = w.Append(data, size);
    data += chunk;
    size -= chunk;
    if (w.end > LzWindow::kLookahead) parser_->Parse(w.end - LzWindow::kLookahead);
    if (w.pos >= LzWindow::kSlideAt) Slide();
    writer_->Drain(out);
  }
}

// Drops the oldest window of history so that new input fits; the match tables and the parser
// follow the positions down.
void LzEncoder::Slide() {
  uint32_t shift = window_->Slide();
  if (shift == 0) return;
  finder_->Slide(shift);
  parser_->Slide(shift);
}

void LzEncoder::Absorb(const uint8_t* data, size_t size) {
  LzWindow& w = *window_;
  while (size > 0) {
    if (w.pos >= LzWindow::kSlideAt) Slide();
    uint32_t chunk = w.Append(data, size);
    data += chunk;
    size -= chunk;
    // The positions go into the match finder; none is parsed.
    finder_->Absorb(w.inserted, w.end);
    w.pos = w.inserted = w.end;
  }
}

// ---- blocks, segments and files ----------------------------------------------------------------

void LzEncoder::FinishBlocks() {
  parser_->Parse(window_->end);
  store_->SendQueuedFilters(window_->end);
  store_->Flush();
}

void LzEncoder::EndFile(std::vector<uint8_t>& out, FileEnd end) {
  FinishBlocks();
  writer_->EndFile(end != FileEnd::kNewTables);
  writer_->Drain(out);
}

void LzEncoder::AskForTables(std::vector<uint8_t>& out) {
  writer_->AskForTables();
  writer_->Drain(out);
}

void LzEncoder::HandOver(std::vector<uint8_t>& out) {
  if (writer_->TablesDue()) return;
  writer_->ResetSink();
  AskForTables(out);
}

void LzEncoder::EndSegment(std::vector<uint8_t>& out) {
  FinishBlocks();
  AskForTables(out);
}
