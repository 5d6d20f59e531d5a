// The archive comment: 8-bit and UTF-16 texts, CRC failures, empty and misplaced comments.
#include "extract/archive_comment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "archive/archive.h"
#include "crypt/crc32.h"
#include "pack/archive_writer.h"
#include "pack/lz_encoder.h"
#include "report/error_reporter.h"
#include "tests/support/capture_ui.h"
#include "tests/support/temp_files.h"

namespace {

// loaded is LoadComment's result, text the bytes it returns, and exitCode the code recorded
// afterwards.
struct CommentCase {
  const char* label;
  ByteVector archive;
  bool loaded;
  std::string text;
  int exitCode;
};

// commentFirst false puts the comment after the first file, a place where it is not taken as the
// archive's comment.
ByteVector WithComment(void (*add)(ArchiveWriter&), bool commentFirst = true) {
  ArchiveWriter w;
  w.AddMainHeader();
  if (commentFirst) add(w);
  w.AddStoredFile("a.txt", "hello");
  if (!commentFirst) add(w);
  w.AddEnd();
  return w.Data();
}

// 120 bytes in all: 118 'c' and CR LF.
const std::string kText120 = std::string(118, 'c') + "\r\n";

// A CMT sub-block whose text is packed by the LZ encoder.
void AddPackedComment(ArchiveWriter& w, const std::string& text) {
  LzEncoder encoder(3);
  std::vector<uint8_t> packed;
  encoder.BeginFile(false);
  encoder.Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), packed);
  encoder.EndFile(packed);
  EntrySpec layout;
  layout.type = kBlockSub;
  layout.name = "CMT";
  // Method 0x33 marks the data as packed; the stored cases keep the default.
  layout.method = 0x33;
  layout.versionNeeded = LzEncoder::kUnpackVersion;
  layout.unpackedSize = text.size();
  // The CRC-32 of the unpacked text, started from all ones and inverted at the end.
  layout.dataCrc = ~Crc32Update(0xFFFFFFFFu, text.data(), text.size());
  w.AddEntry(layout, packed.data(), packed.size());
}

std::vector<CommentCase> Cases() {
  std::vector<CommentCase> cases;
  cases.push_back({"stored_8_bit", WithComment([](ArchiveWriter& w) { w.AddComment(kText120); }),
                   true, kText120, 0});
  cases.push_back({"utf16", WithComment([](ArchiveWriter& w) { w.AddWideComment(u"Hallo"); }),
                   true, "Hallo", 0});
  cases.push_back({"utf16_cut_at_zero",
                   WithComment([](ArchiveWriter& w) {
                     // The explicit length 11 keeps the zero and "junk" in the data; the loaded
                     // text stops at the zero.
                     w.AddWideComment(std::u16string(u"Path=x\0junk", 11));
                   }),
                   true, "Path=x", 0});
  cases.push_back({"utf16_odd_length",
                   WithComment([](ArchiveWriter& w) {
                     EntrySpec layout;
                     layout.type = kBlockSub;
                     layout.name = "CMT";
                     layout.attributes = kSubBlockWideText;
                     layout.unpackedSize = 5;
                     // Five bytes are two whole UTF-16 units and a stray byte, which is dropped to
                     // give "AB".
                     w.AddEntry(layout, "A\0B\0C", 5);
                   }),
                   true, "AB", 0});
  cases.push_back({"wrong_data_crc",
                   WithComment([](ArchiveWriter& w) {
                     EntrySpec layout;
                     layout.type = kBlockSub;
                     layout.name = "CMT";
                     layout.unpackedSize = 4;
                     // A data CRC that does not match the text gives no comment and records
                     // kExitCrc.
                     layout.dataCrc = 0x12345678;
                     w.AddEntry(layout, "text", 4);
                   }),
                   false, "", kExitCrc});
  // Data shorter than the header says is damaged, even when its CRC matches what is there.
  cases.push_back({"shorter_than_declared",
                   WithComment([](ArchiveWriter& w) {
                     EntrySpec layout;
                     layout.type = kBlockSub;
                     layout.name = "CMT";
                     layout.unpackedSize = 6;
                     // The CRC covers the four bytes written, while the header claims six.
                     layout.dataCrc = ~Crc32Update(0xFFFFFFFFu, "text", 4);
                     w.AddEntry(layout, "text", 4);
                   }),
                   false, "", kExitCrc});
  // An empty comment counts as none and records no error.
  cases.push_back({"empty", WithComment([](ArchiveWriter& w) { w.AddComment(""); }), false, "", 0});
  cases.push_back({"after_the_first_file",
                   WithComment([](ArchiveWriter& w) { w.AddComment("late"); }, false), false, "", 0});
  cases.push_back({"none", WithComment([](ArchiveWriter&) {}), false, "", 0});
  // A packed comment is decoded with a fresh decoder, whatever the archive's solid flag.
  cases.push_back({"packed", WithComment([](ArchiveWriter& w) { AddPackedComment(w, kText120); }),
                   true, kText120, 0});
  // Garbage that claims to be packed yields no comment; its CRC fails.
  cases.push_back({"packed_garbage",
                   WithComment([](ArchiveWriter& w) {
                     EntrySpec layout;
                     layout.type = kBlockSub;
                     layout.name = "CMT";
                     layout.method = 0x33;
                     layout.unpackedSize = 10;
                     layout.dataCrc = 0x12345678;
                     w.AddEntry(layout, "zzzz", 4);
                   }),
                   false, "", 3});
  return cases;
}

TEST(ArchiveComment, LoadComment) {
  CaptureInterface ui;
  for (const CommentCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    // Errors() is process-wide, so each case starts from a cleared code.
    Errors().Reset();
    std::string path = WriteTempFile("comment.vop", c.archive);
    auto arc = std::make_unique<Archive>();
    ASSERT_TRUE(arc->OpenChecked(path.c_str()));
    int64_t position = arc->Tell();
    Array<uint8_t> out;
    EXPECT_EQ(LoadComment(*arc, out), c.loaded);
    EXPECT_EQ(std::string(out.Data(), out.Data() + out.Count()), c.text);
    // Loading a comment must leave the archive at the position it had before.
    EXPECT_EQ(arc->Tell(), position);
    EXPECT_EQ(Errors().exitCode, c.exitCode);
    // None of these failures shows an error line.
    EXPECT_TRUE(ui.errors.empty());
    arc->Close();
  }
  Errors().Reset();
}

TEST(ArchiveComment, AClaimedSizeIsNeverAllocatedUpFront) {
  CaptureInterface ui;
  Errors().Reset();
  ByteVector archive = WithComment([](ArchiveWriter& w) {
    EntrySpec layout;
    layout.type = kBlockSub;
    layout.name = "CMT";
    // The header claims about 4 GiB for seven bytes of data. The capacity check below shows that
    // the buffer grows only with data actually read, staying under 1 MiB.
    layout.unpackedSize = 0xFFFFFFF0u;
    layout.dataCrc = ~Crc32Update(0xFFFFFFFFu, "Title=x", 7);
    w.AddEntry(layout, "Title=x", 7);
  });
  std::string path = WriteTempFile("huge-comment.vop", archive);
  Archive arc;
  ASSERT_TRUE(arc.OpenChecked(path.c_str()));
  Array<uint8_t> out;
  EXPECT_FALSE(LoadComment(arc, out));
  EXPECT_LT(out.Capacity(), size_t{1} << 20);
  EXPECT_EQ(Errors().exitCode, kExitCrc);
  Errors().Reset();
}

TEST(ArchiveComment, SubBlockDataIntoMemoryStopsAtTheUnpackedSize) {
  CaptureInterface ui;
  Errors().Reset();
  ArchiveWriter w;
  w.AddMainHeader();
  w.AddStoredFile("a.txt", "hello");
  EntrySpec layout;
  layout.type = kBlockSub;
  layout.name = "ACL";
  layout.unpackedSize = 3;
  layout.dataCrc = 0x352441C2;  // CRC-32 of "abc"
  // Six bytes are stored but the header says three. Reading stops at "abc", whose CRC matches, so
  // no error is recorded.
  w.AddEntry(layout, "abcdef", 6);
  w.AddEnd();
  std::string path = WriteTempFile("acl.vop", w.Data());
  Archive arc;
  ASSERT_TRUE(arc.OpenChecked(path.c_str()));
  // A nonzero result is required before the sub-block's data is read.
  ASSERT_GT(arc.FindSubBlock("ACL"), 0u);
  Array<uint8_t> out;
  EXPECT_TRUE(ReadSubBlockData(arc, &out, nullptr));
  EXPECT_EQ(std::string(out.Data(), out.Data() + out.Count()), "abc");
  EXPECT_EQ(Errors().exitCode, 0);
}

}  // namespace
