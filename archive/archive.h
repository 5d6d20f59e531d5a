// Archive: the File that reads a Vop archive. It finds the archive inside the program's own
// file (or at the start of a plain archive), checks the main header and walks the archive block
// by block, keeping the latest header of each kind. Broken headers are reported with the
// module's messages and recorded in the error reporter; reads never leave the bytes obtained.
#pragma once
#include <cstdint>

#include "archive/format.h"
#include "archive/header_buffer.h"
#include "archive/header_cipher.h"
#include "crypt/password.h"
#include "platform/file.h"

// The signature search reads this much (less 16) after the first 7 bytes of the file.
constexpr int kSignatureSearchBuffer = 0x80000;

class Archive : public File {
 public:
  // password: the run's password, asked for when encrypted headers need it; null uses one of
  // the Archive's own.
  explicit Archive(Password* password = nullptr, bool shareWriteAccess = false);
  ~Archive() override;

  bool Identify(bool allowBadMain);
  // Opens and identifies; logs "unknown format or damaged" and closes when it is no archive.
  bool OpenChecked(const char* name, const WChar* wideName = nullptr);
  // Identifies the open file; ends the process with code 2 when it is no archive.
  void RequireArchive();
  // Reads the header at the current position; its size, or 0 when there is no further block.
  size_t ReadBlockHeader();
  void SkipBlock();
  size_t FindBlock(uint32_t type);
  size_t FindSubBlock(const char* name);
  bool IsDirectory() const { return fileHeader.IsDirectory(); }
  bool IsVolumeLabel() const { return fileHeader.hostSystem <= 2 && (fileHeader.attributes & 0x08); }
  void NormaliseAttributes();

  Password& GetPassword() { return *password_; }

  HeaderCipher* headerCipher;  // the cipher of encrypted headers (replaceable for tests)
  uint8_t headerSalt[kSaltSize] = {};
  uint8_t signatureBytes[kSignatureSize] = {};
  uint32_t currentType = 0;
  BlockHeader block;
  MainHeader mainHeader;
  FileHeader fileHeader;
  EndArchiveHeader endHeader;
  FileHeader subHeader;
  int64_t blockStart = 0;
  int64_t nextBlock = 0;
  bool solid = false;
  bool hasComment = false;
  bool encryptedHeaders = false;
  uint32_t archiveStart = 0;
  bool brokenHeader = false;
  uint16_t headerCrc = 0;

 private:
  bool FindSignature();
  size_t ReportBrokenSize();

  // The file's length as last measured; measured again only when a block claims to end
  // beyond it, so that stepping from block to block costs no system call.
  int64_t knownLength_ = 0;

  Password* password_;
  Password ownPassword_;
};
