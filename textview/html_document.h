// The document handed to the browser control: the text wrapped in an <html> element, as HTML
// when it is plain text, in UTF-8 with a byte order mark where the system's browser takes it.
#pragma once
#include <cstddef>

// The size of a document block for a text of length characters.
size_t DocumentBlockSize(size_t length);

// Converts the NUL-terminated ANSI text at source into UTF-8 at dest (at most destSize bytes
// with the terminator; dest may overlap source). False, with dest untouched, on failure.
typedef bool (*Utf8Converter)(const char* source, char* dest, size_t destSize);

// Writes the document for text into block (size bytes, zero-filled, at least
// DocumentBlockSize(strlen(text))). With utf8 the document declares UTF-8 and is converted by
// convert: a byte order mark first on success, otherwise the declaration is spoiled ("_tf-8")
// so that the browser reads the document in the ANSI code page.
void AssembleDocument(const char* text, char* block, size_t size, bool utf8,
                      Utf8Converter convert);

// The document for text in a block of global memory (platform/global_memory.h) that the
// caller hands on or releases; null when memory is short.
void* BuildDocument(const char* text);
