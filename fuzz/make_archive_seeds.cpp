// Writes the seed corpora of the archive fuzz targets with our own writer: small archives that
// between them hold every structure the reader knows. Usage: make_archive_seeds FOLDER
// writes FOLDER/header_reader, FOLDER/comment_reader and FOLDER/extract (the folders must exist).
// Encrypted entries, comments and headers use the targets' password; their salts are random,
// so the encrypted seeds differ from run to run.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/format.h"
#include "crypt/crc32.h"
#include "fuzz/fuzz_support.h"
#include "pack/archive_writer.h"
#include "pack/entry_packer.h"
#include "pack/header_encryptor.h"

namespace {

// Copies the characters of text byte for byte; gives entry data and stream contents as ByteVector.
ByteVector Bytes(const std::string& text) { return ByteVector(text.begin(), text.end()); }

// Every seed starts here, with the main header already added, so later blocks follow it. A nonzero
// cryptVersion also ORs kMainCryptVersion into the flags; with zero, the flags stay exactly as
// passed, so Begin() gives flags 0.
ArchiveWriter Begin(uint16_t flags = 0, uint8_t cryptVersion = 0) {
  ArchiveWriter w;
  MainSpec main;
  main.flags = flags;
  if (cryptVersion != 0) {
    main.flags |= kMainCryptVersion;
    main.cryptVersion = cryptVersion;
  }
  w.AddMainHeader(main);
  return w;
}

// A file entry or sub-block whose data the packer has packed (and perhaps encrypted).
void AddPacked(ArchiveWriter& w, EntrySpec e, EntryPacker& packer, const std::string& text) {
  // Flags from the packer are ORed in, so flags the caller set stay. unpackedSize is the text
  // length, while the entry's data is the packer's output, whose size may differ.
  PackedEntry p = packer.Pack(Bytes(text));
  e.flags |= p.flags;
  e.method = p.method;
  e.versionNeeded = p.versionNeeded;
  e.unpackedSize = text.size();
  e.dataCrc = p.dataCrc;
  // A salt is copied, kSaltSize bytes, only when the packer made one.
  if (p.hasSalt) e.salt = ByteVector(p.salt, p.salt + kSaltSize);
  w.AddEntry(e, p.data.data(), p.data.size());
}

// Only sub-blocks get their attributes cleared to 0; file entries keep whatever EntrySpec holds by
// default.
EntrySpec Named(const std::string& name, uint8_t type = kBlockFile) {
  EntrySpec e;
  e.type = type;
  e.name = name;
  if (type == kBlockSub) e.attributes = 0;
  return e;
}

// Holds a repeated phrase, and is used whole, doubled (PackedComment) and cut by 20 characters
// (SolidLz).
const std::string kText =
    "Title=Kelvox seed\r\nPath=ProgramFiles\\Kelvox\r\nSetup=setup.exe\r\n"
    "the quick brown fox jumps over the lazy dog; the quick brown fox jumps over the lazy cat\r\n";

// An installer's head: a little program text full of near misses of the signature.
ByteVector Stub() {
  // Byte i is nearMiss[i % 8], so the 300 bytes hold the pattern 37 times and then its first 4
  // bytes (37 × 8 + 4 = 300).
  ByteVector stub(300);
  const uint8_t nearMiss[] = {0x4D, 0x5A, 0x56, 0x6F, 0x70, 0x21, 0x1A, 0x08};
  for (size_t i = 0; i < stub.size(); ++i) stub[i] = nearMiss[i % sizeof nearMiss];
  return stub;
}

ByteVector PlainArchive() {
  ArchiveWriter w = Begin();
  w.AddDirectory("docs");
  w.AddStoredFile("docs\\a.txt", "hello");
  w.AddStoredFile("empty.txt", "");
  w.AddEnd();
  return w.Data();
}

ByteVector EveryStructure() {
  // Solid and new-numbering flags, with crypt version 36 recorded in the main header.
  ArchiveWriter w = Begin(kMainSolid | kMainNewNumbering, 36);
  w.AddComment("Title=Every structure\r\n");
  w.AddDirectory("docs");
  // The 8-bit name differs from the wide name at its fourth character, so the two encodings
  // disagree.
  EntrySpec compact = Named("caf?.txt");
  compact.wideName = u"caf\u00e9.txt";
  compact.wideForm = WideNameForm::kCompact;
  w.AddEntry(compact, "x", 1);
  // Not built with Named: this entry sets only a wide name in UTF-8 form, and three time records.
  EntrySpec utf8;
  utf8.wideName = u"\u65e5\u672c/\u00e9t\u00e9.txt";
  utf8.wideForm = WideNameForm::kUtf8;
  utf8.times[0] = {true, 0, true, 0x123456, 3};
  utf8.times[1] = {true, 0x4A215C00, false, 0, 1};
  utf8.times[2] = {true, 0x4A215C00, false, 0x12, 2};
  w.AddEntry(utf8, "y", 1);
  // The unpacked size needs more than 32 bits, so it only fits with largeSizes set.
  EntrySpec large = Named("large.bin");
  large.largeSizes = true;
  large.unpackedSize = 0x123456789ull;
  large.method = 0x33;
  w.AddEntry(large, "zz", 2);
  EntrySpec split = Named("split.bin");
  split.flags = kFileSplitAfter;
  w.AddEntry(split, "part", 4);
  // Sub-blocks of several kinds follow the last file, ending with an unknown block of type
  // kBlockSignature carrying 8 filler bytes.
  w.AddAcl(ByteVector{1, 0, 4, 0x80});
  w.AddStream(u":Zone.Identifier", Bytes("[Z]"));
  w.AddWideComment(u"wide comment");
  w.AddRecoveryRecord(2, ByteVector(16, 0));
  w.AddAuthenticity();
  w.AddUnknownBlock(kBlockSignature, 0, ByteVector{}, ByteVector(8, 0xEE));
  EndSpec end;
  // The end block carries both the data-CRC and the volume-number flags.
  end.flags = kEndDataCrc | kEndVolumeNumber;
  w.AddEnd(end);
  return w.Data();
}

ByteVector EncryptedHeaders() {
  // One packer both encrypts the headers and packs the entry, so both use kFuzzPassword. Begin
  // adds the main header before the header encryptor is set.
  EntryPacker packer(PackMethod::kLz, 3, false, kFuzzPassword, 36);
  ArchiveWriter w = Begin(kMainEncryptedHeaders, 36);
  w.SetHeaderEncryptor(packer.HeaderEncryptorFor(36));
  w.AddComment("hidden comment");
  AddPacked(w, Named("hidden name.txt"), packer, kText);
  w.AddEnd();
  return w.Data();
}

ByteVector OldComment() {
  ArchiveWriter w = Begin(kMainOldComment);
  // The old-comment block's bytes are given raw, alongside the kMainOldComment flag.
  w.AddUnknownBlock(kBlockOldComment, 0, ByteVector{4, 0, 29, 0x30, 0, 0, 'h', 'i', '!', '!'});
  w.AddStoredFile("a.txt", "hello");
  w.AddEnd();
  return w.Data();
}

ByteVector BrokenHeaders() {
  ArchiveWriter w = Begin();
  EntrySpec bad = Named("bad crc.txt");
  // The stored header CRC is forced to 0x1234 instead of the one the writer computes.
  bad.overrides.crc = 0x1234;
  w.AddEntry(bad, "data", 4);
  EntrySpec shortName = Named("cut.txt");
  // The name field is longer than the 40-byte header size forced below.
  shortName.rawNameField = Bytes("name longer than the header says");
  shortName.overrides.size = 40;
  w.AddEntry(shortName, "x", 1);
  w.AddEnd();
  return w.Data();
}

// Comments of every kind, one archive each.
ByteVector StoredComment() {
  ArchiveWriter w = Begin();
  w.AddComment(kText);
  w.AddStoredFile("a.txt", "hello");
  w.AddEnd();
  return w.Data();
}

ByteVector WideComments() {
  ArchiveWriter w = Begin();
  w.AddWideComment(u"Title=\u00c9t\u00e9\r\nPath=\u65e5\u672c\r\n");
  w.AddStoredFile("a.txt", "hello");
  // The explicit length keeps the zero in the string: "second" (6) + the zero (1) + "after the
  // zero" (14) = 21.
  w.AddWideComment(std::u16string(u"second\0after the zero", 21));  // a later one, cut at zero
  w.AddEnd();
  return w.Data();
}

ByteVector PackedComment() {
  // An empty password: the comment sub-block is packed, not encrypted.
  EntryPacker packer(PackMethod::kLz, 3, false, "");
  ArchiveWriter w = Begin();
  AddPacked(w, Named("CMT", kBlockSub), packer, kText + kText);
  w.AddStoredFile("a.txt", "hello");
  w.AddEnd();
  return w.Data();
}

ByteVector EncryptedComment() {
  EntryPacker packer(PackMethod::kLz, 1, false, kFuzzPassword, 29);
  ArchiveWriter w = Begin();
  AddPacked(w, Named("CMT", kBlockSub), packer, kText);
  w.AddStoredFile("a.txt", "hello");
  w.AddEnd();
  return w.Data();
}

// Extraction: names that try to leave the destination, folders with attributes, a solid
// stream, encrypted data, sub-blocks after a file, a continuation into a next volume.
ByteVector HostileNames() {
  ArchiveWriter w = Begin();
  // Each of these nine stored files holds its own name as data.
  for (const char* name : {"..\\..\\up.txt", "C:\\data\\drive.txt", "\\\\server\\share\\unc.txt",
                           "\\rooted.txt", "/slashed/abs.txt", "a\\..\\..\\b\\mid.txt",
                           "dots\\..\\..\\..", "__vop_hidden.txt", "what?*<>|.txt"})
    w.AddStoredFile(name, name);
  // A directory whose 8-bit name is "x" but whose compact wide name is "..".
  EntrySpec dir = Named("x");
  dir.wideName = u"..";
  dir.wideForm = WideNameForm::kCompact;
  dir.flags = kFileDirectory;
  dir.attributes = 0x11;
  w.AddEntry(dir);
  EntrySpec wide;
  wide.wideName = u"..\\..\\wide\u00e9.txt";
  wide.wideForm = WideNameForm::kUtf8;
  wide.unpackedSize = 1;
  w.AddEntry(wide, "w", 1);
  w.AddEnd();
  return w.Data();
}

ByteVector SolidLz() {
  // One solid packer serves all three entries, in the order added.
  EntryPacker packer(PackMethod::kLz, 5, true, "");
  ArchiveWriter w = Begin(kMainSolid);
  AddPacked(w, Named("one.txt"), packer, kText);
  AddPacked(w, Named("__vop_skipped.txt"), packer, kText.substr(20));
  AddPacked(w, Named("sub\\two.txt"), packer, kText + "tail");
  w.AddEnd();
  return w.Data();
}

ByteVector EncryptedEntries() {
  // Two packers with different methods and crypt versions, both using kFuzzPassword.
  EntryPacker lz(PackMethod::kLz, 2, false, kFuzzPassword, 36);
  EntryPacker stored(PackMethod::kStore, 1, false, kFuzzPassword, 29);
  ArchiveWriter w = Begin();
  AddPacked(w, Named("lz.txt"), lz, kText);
  AddPacked(w, Named("stored.txt"), stored, "stored secret");
  w.AddEnd();
  return w.Data();
}

ByteVector FileWithSubBlocks() {
  ArchiveWriter w = Begin();
  EntrySpec host = Named("host.txt");
  host.attributes = 0x21;  // read-only
  host.times[0] = {true, 0, true, 0x0100, 2};
  host.unpackedSize = 4;
  w.AddEntry(host, "host", 4);
  w.AddAcl(ByteVector{1, 0, 4, 0x80});
  w.AddStream(u":ads", Bytes("stream"));
  EntrySpec folder = Named("ro folder");
  folder.flags = kFileDirectory;
  folder.attributes = 0x11;
  w.AddEntry(folder);
  EntrySpec split = Named("ro folder\\split.bin");
  split.flags = kFileSplitAfter;
  split.unpackedSize = 20;
  // Only 10 of the 20 unpacked bytes are here; split-after and the next-volume end flag point to a
  // volume that is never written.
  w.AddEntry(split, "first part", 10);
  EndSpec end;
  end.flags = kEndNextVolume;
  w.AddEnd(end);
  return w.Data();
}

// On failure the path is reported on stderr and false returned; main then stops.
bool Write(const std::string& path, const ByteVector& bytes) {
  if (WriteWholeFile(path.c_str(), bytes)) return true;
  std::fprintf(stderr, "make_archive_seeds: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_archive_seeds FOLDER\n");
    return 2;
  }
  // The subfolders in the seed paths are not created here.
  std::string base = std::string(argv[1]) + "/";
  struct Seed {
    const char* path;
    ByteVector bytes;
  };
  // Each builder call packs anew, so EncryptedHeaders' three copies are separate builds.
  const Seed seeds[] = {
      {"header_reader/plain.vop", PlainArchive()},
      {"header_reader/every-structure.vop", EveryStructure()},
      {"header_reader/installer.exe", JoinToStub(Stub(), PlainArchive())},
      {"header_reader/encrypted-headers.vop", EncryptedHeaders()},
      {"header_reader/old-comment.vop", OldComment()},
      {"header_reader/broken-headers.vop", BrokenHeaders()},
      {"comment_reader/stored.vop", StoredComment()},
      {"comment_reader/utf16-twice.vop", WideComments()},
      {"comment_reader/packed.vop", PackedComment()},
      {"comment_reader/encrypted.vop", EncryptedComment()},
      {"comment_reader/encrypted-headers.vop", EncryptedHeaders()},
      {"comment_reader/old-comment.vop", OldComment()},
      {"extract/hostile-names.vop", HostileNames()},
      {"extract/solid-lz.vop", SolidLz()},
      {"extract/encrypted-entries.vop", EncryptedEntries()},
      {"extract/encrypted-headers.vop", EncryptedHeaders()},
      {"extract/sub-blocks-and-next-volume.vop", FileWithSubBlocks()},
      {"extract/installer.exe", JoinToStub(Stub(), SolidLz())},
  };
  // Stops at the first write that fails, exiting with 1; seeds written before it stay.
  for (const Seed& s : seeds)
    if (!Write(base + s.path, s.bytes)) return 1;
  return 0;
}
