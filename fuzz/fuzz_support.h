// What the archive fuzz targets share: a user interface that shows nothing and answers every
// question the same way, and a scratch folder of the process for the input's archive file (the
// reader works on files only).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/user_interface.h"

// The password of every encrypted seed; the quiet interface gives it whenever one is asked for.
constexpr char kFuzzPassword[] = "fuzz";

class QuietInterface : public UserInterface {
 public:
  // Lines are measured, not kept: the sanitizer still sees every byte of a bad string.
  void LogLine(const char* text) override { Touch(text); }
  void LogErrorLine(const char* text) override { Touch(text); }
  bool AnnounceFile(const char* name, bool) override {
    Touch(name);
    return true;
  }
  void ShowProgress(int) override {}
  bool IsRunActive() override { return true; }
  void RequestCancel() override {}
  void DispatchOneMessage() override {}
  bool AskRetry(const char*, const char*) override { return false; }
  // Replacing keeps the run going through the same entries as a fresh folder would.
  char AskReplace(char* name, size_t, uint32_t, uint32_t) override {
    Touch(name);
    return 'Y';
  }
  bool AskPassword(const char*, Password& password) override;
  int AskNextVolume(char*, size_t) override { return 0; }
  void FatalStop() override {}

 private:
  static void Touch(const char* text);
};

// Installs the quiet interface (once), builds the code-page tables and resets the error
// reporter. Called at the start of every input.
void BeginFuzzInput();

// The process's scratch folder (made on first use, removed at exit), with a trailing '/'.
const std::string& ScratchFolder();

// Writes size bytes to path; aborts when it cannot, as nothing could be tested then.
void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size);

// The byte that fills fresh blocks of the core's heap (HeapAllocate, HeapReallocate's growth);
// defined by fuzz_heap.cpp.
void SetFreshHeapFill(uint8_t byte);

// The input with the CRC of every block header set to what the reader computes, walking from the
// signature by the sizes as the reader does (encrypted headers are left alone). Most mutations
// break a header CRC, and a sub-block with a wrong one is never read: the targets run on this
// copy too, so that mutated fields reach the code behind the check. Empty when nothing changed.
std::vector<uint8_t> WithHeaderCrcsFixed(const uint8_t* data, size_t size);
