// The archive reader: signature search, main-header check and the block walk.
#include "archive/archive.h"

#include <cstring>

#include "platform/charset.h"
#include "platform/heap.h"
#include "report/error_reporter.h"
#include "report/messages.h"
#include "report/user_interface.h"

// password_ points at the caller's Password when one is given, else at ownPassword_, so
// GetPassword and the encrypted-header path in ReadBlockHeader always have an object to read or
// fill.
Archive::Archive(Password* password, bool shareWriteAccess)
    : headerCipher(&DefaultHeaderCipher()),
      password_(password != nullptr ? password : &ownPassword_) {
  shareWrite = shareWriteAccess;
  // Headers are read a few bytes at a time: through a buffer, a hostile archive of a million
  // tiny blocks costs what reading its bytes costs.
  EnableReadAhead();
  // Until Identify parses the real main header, the record holds the main type and the fixed
  // 13-byte size; LoadComment later adds mainHeader.size to find the first sub-block.
  mainHeader.type = kBlockMain;
  mainHeader.size = kMainHeaderSize;
}

Archive::~Archive() = default;

// The signature is looked for from offset 7 within one buffer; it must lie wholly inside it.
bool Archive::FindSignature() {
  uint8_t* buffer = static_cast<uint8_t*>(HeapAllocate(kSignatureSearchBuffer));
  // p0 is the file position where the search buffer starts, so buffer index i is file offset p0 +
  // i.
  int64_t p0 = Tell();
  int read = Read(buffer, kSignatureSearchBuffer - 16);
  bool found = false;
  // Only starts whose seven signature bytes all lie inside the bytes read are tested; for example,
  // with 100 bytes read, i runs from 0 to 93, and with fewer than seven the loop never runs.
  for (int i = 0; read >= static_cast<int>(kSignatureSize) &&
                  i <= read - static_cast<int>(kSignatureSize);
       ++i) {
    // The first-byte test rejects most positions before the full comparison is made.
    if (buffer[i] != 0x56 || !IsArchiveSignature(buffer + i)) continue;
    // archiveStart becomes the signature's absolute offset; the seek and re-read leave
    // signatureBytes filled and the position just after the signature, where Identify reads the
    // main header.
    archiveStart = static_cast<uint32_t>(p0 + i);
    Seek(archiveStart, 0);
    Read(signatureBytes, kSignatureSize);
    found = true;
    break;
  }
  HeapRelease(buffer);
  return found;
}

bool Archive::Identify(bool allowBadMain) {
  // These are reset first, so the same Archive can be identified again after reading another file.
  encryptedHeaders = false;
  knownLength_ = 0;
  if (Read(signatureBytes, kSignatureSize) < static_cast<int>(kSignatureSize)) return false;
  archiveStart = 0;
  // A plain archive has its signature at offset 0, so archiveStart stays 0; otherwise
  // FindSignature searches onward from the bytes just read.
  if (!IsArchiveSignature(signatureBytes) && !FindSignature())
    return false;

  // The first block is the main header. headerCrc, computed by ReadBlockHeader over its bytes, is
  // compared with the stored crc; with allowBadMain a mismatch is reported but identification goes
  // on.
  ReadBlockHeader();
  SkipBlock();
  if (headerCrc != mainHeader.crc) {
    ReportError(kMsgArchiveHeaderCorrupt);
    if (!allowBadMain) return false;
  }
  solid = (mainHeader.flags & kMainSolid) != 0;
  hasComment = (mainHeader.flags & kMainOldComment) != 0;
  encryptedHeaders = (mainHeader.flags & kMainEncryptedHeaders) != 0;
  // Headers from a crypt version newer than 36 are recorded as a warning, and the file is not
  // identified.
  if (mainHeader.cryptVersion > kUnpackVersion36) {
    Errors().RecordError(kExitWarning);
    return false;
  }

  // A CMT sub-block among the sub-blocks before the first entry also counts as a comment.
  {
    SavedPosition saved(*this);
    // ReadBlockHeader overwrites blockStart and nextBlock, so they are saved here and put back
    // after the scan.
    int64_t savedStart = blockStart;
    int64_t savedNext = nextBlock;
    // The scan stops at the first block that is not a sub-block, at the end of the data, or when a
    // failed header read has closed the file.
    while (IsOpen() && ReadBlockHeader() != 0 && currentType == kBlockSub) {
      if (std::strcmp(subHeader.name, "CMT") == 0) hasComment = true;
      SkipBlock();
    }
    blockStart = savedStart;
    nextBlock = savedNext;
  }
  return true;
}

bool Archive::OpenChecked(const char* name, const WChar* wideName) {
  if (!OpenOrReport(name, wideName)) return false;
  // Identify(false) makes a bad main-header CRC fail here, unlike RequireArchive.
  if (!Identify(false)) {
    ReportError(kMsgUnknownFormat);
    Close();
    return false;
  }
  return true;
}

void Archive::RequireArchive() {
  // A bad main-header CRC is only reported here. A missing signature or a crypt version above 36
  // ends the process.
  if (!Identify(true)) {
    ReportError(kMsgUnknownFormat);
    Errors().FatalExit(kExitFatal);
  }
}

size_t Archive::ReportBrokenSize() {
  // Returning 0 makes callers treat the block as absent and stop walking; brokenHeader stays set
  // for the caller.
  ReportError(kMsgFileHeaderCorrupt, "???");
  brokenHeader = true;
  Errors().RecordError(kExitCrc);
  return 0;
}

size_t Archive::ReadBlockHeader() {
  blockStart = Tell();
  HeaderBuffer buffer(this);
  bool decrypt =
      encryptedHeaders && blockStart >= static_cast<int64_t>(archiveStart + kFirstBlockOffset);
  if (decrypt) {
    if (Read(headerSalt, kSaltSize) < static_cast<int>(kSaltSize)) return 0;
    // An empty password is asked for; if the user declines, the process ends.
    if (password_->IsEmpty() && !UI().AskPassword(Name(), *password_)) {
      password_->Clear();
      Close();
      Errors().FatalExit(kExitUserBreak);
    }
    // The third argument selects key derivation for crypt version 36 and later.
    if (!headerCipher->SetKey(password_->Text(), headerSalt,
                              mainHeader.cryptVersion >= kUnpackVersion36)) {
      // No key could be made: the header cannot be read, as with a wrong password.
      ReportError(kMsgEncryptedCrcFailed, Name());
      Close();
      brokenHeader = true;
      Errors().RecordError(kExitCrc);
      return 0;
    }
    // From here on, every Fill reads and decrypts whole 16-byte blocks.
    buffer.SetDecryptor(headerCipher);
  }

  uint32_t dataSize = 0;
  HeaderStatus status = ReadBlockHeaderBytes(
      buffer, HeaderTargets{block, mainHeader, fileHeader, subHeader, endHeader}, &dataSize);
  if (status == HeaderStatus::kNoBlock) {
    int64_t length = Length();
    // If nothing was read while blockStart or the previous nextBlock lies past the end of the
    // file, a size field pointed beyond the data. That is reported as an unexpected end; otherwise
    // it is a normal end.
    if (blockStart > length || nextBlock > length) {
      ReportError(kMsgUnexpectedEnd);
      Errors().RecordError(kExitWarning);
    }
    return 0;
  }
  if (status == HeaderStatus::kBadSize) return ReportBrokenSize();

  // Unsigned sums: sizes near 2^64 wrap and are caught by the position check below.
  uint64_t next = static_cast<uint64_t>(blockStart) + block.size;
  // File and sub-block data follow their header, so the 64-bit packed size is added; for example,
  // a header of 50 bytes at 1000 with 200 packed bytes gives next = 1250.
  if (block.type == kBlockFile || block.type == kBlockSub) {
    FileHeader& header = block.type == kBlockSub ? subHeader : fileHeader;
    next += header.packedTotal;
    // With the old-comment flag, the CRC covers only the bytes parsed up to the cursor, not every
    // byte obtained.
    bool parsedOnly = (header.flags & kFileOldComment) != 0;
    if (buffer.HeaderCrc(parsedOnly) != header.crc) {
      if (block.type == kBlockSub) {
        size_t n = std::strlen(header.name);
        std::strncpy(header.name + n, "- ???", kNameUnits - 1 - n);
        header.name[kNameUnits - 1] = 0;
      }
      brokenHeader = true;
      Errors().RecordError(kExitWarning);
      ReportError(kMsgFileHeaderCorrupt, OemToAnsiStatic(header.name));
    }
  } else if (block.type != kBlockMain && block.type != kBlockEnd &&
             (block.flags & kBlockHasData)) {
    next += dataSize;
  }
  // headerCrc covers every byte obtained; Identify compares it with mainHeader.crc and
  // ReadSubBlockData with subHeader.crc.
  headerCrc = buffer.HeaderCrc(false);
  currentType = block.type;

  if (decrypt) {
    // An encrypted header occupies the salt, the header and the padding to 16 bytes. For example,
    // a 45-byte header read as 48 bytes adds 3 + 8 = 11 to next.
    next += buffer.Padding() + kSaltSize;
    if (block.crc != headerCrc) {
      bool zeroTail = false;
      // A CRC mismatch on an encrypted end block is accepted when its flag announces a reserved
      // tail and the last seven bytes read are all zero.
      if (block.type == kBlockEnd && (endHeader.flags & kEndReservedTail)) {
        SavedPosition saved(*this);
        Seek(Tell() - 7, 0);
        zeroTail = true;
        for (int i = 0; i < 7; ++i)
          if (GetByte() != 0) zeroTail = false;
      }
      if (!zeroTail) {
        ReportError(kMsgEncryptedCrcFailed, Name());
        Close();
        brokenHeader = true;
        Errors().RecordError(kExitCrc);
        return 0;
      }
    }
  }
  nextBlock = static_cast<int64_t>(next);
  // A next position not past blockStart, which includes a wrapped sum, would read the same block
  // again forever, so the size is treated as broken.
  if (nextBlock <= blockStart) return ReportBrokenSize();
  // The result is the number of header bytes obtained, without the decryption padding.
  return buffer.Available();
}

// A next position beyond the file (a damaged size field) goes no further than the end: the next
// read then reports the unexpected end instead of a seek the system refuses.
void Archive::SkipBlock() {
  // knownLength_ is 0 after Identify, so the first skip measures the file. For example, in a
  // 10,000-byte file, nextBlock 50,000 seeks to 10,000.
  if (nextBlock > knownLength_) knownLength_ = Length();
  Seek(nextBlock < knownLength_ ? nextBlock : knownLength_, 0);
}

size_t Archive::FindBlock(uint32_t type) {
  // count polls for cancellation every 128 headers. A search for any other type stops at the end
  // block, while a search for the end block returns it.
  for (unsigned count = 1;; ++count) {
    size_t size = ReadBlockHeader();
    if (size == 0) return 0;
    if (type != kBlockEnd && currentType == kBlockEnd) return 0;
    if (count % 128 == 0) Errors().PollCancel();
    if (currentType == type) return size;
    SkipBlock();
  }
}

size_t Archive::FindSubBlock(const char* name) {
  for (;;) {
    size_t size = ReadBlockHeader();
    if (size == 0 || currentType == kBlockEnd) return 0;
    // Only an exact, case-sensitive name match among sub-blocks is returned; the search gives up
    // at the end block.
    if (currentType == kBlockSub && std::strcmp(subHeader.name, name) == 0) return size;
    SkipBlock();
  }
}

void Archive::NormaliseAttributes() {
  // Hosts 0 to 2 keep their DOS attributes; entries from other hosts get 0x10 for a directory and
  // 0x20 otherwise.
  if (fileHeader.hostSystem <= 2) return;
  fileHeader.attributes = IsDirectory() ? 0x10 : 0x20;
}
