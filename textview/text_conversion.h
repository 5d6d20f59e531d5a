// The conversions between the plain texts and the HTML texts an installer shows: telling HTML
// from plain text, turning plain text into HTML for the browser, and reducing HTML to the plain
// text a pane shows when there is no browser. Texts are NUL-terminated, in the ANSI code page.
#pragma once
#include <cstddef>

// True when a closing tag ("</" and a '>' 2 to 19 characters after the '<') occurs.
bool LooksLikeHtml(const char* text);

// The style element PlainToHtml puts first.
extern const char kPlainStyleElement[];

// The room a buffer needs for PlainToHtml on a text of length characters.
size_t PlainToHtmlBufferSize(size_t length);

// Plain text to HTML in place: a style element first, empty lines as "<br>", blank runs kept
// with "&nbsp;". The buffer must hold PlainToHtmlBufferSize(strlen(buffer)) bytes.
void PlainToHtml(char* buffer);

// The same for a buffer of capacity bytes. False, with the buffer unchanged, when the result
// does not fit.
bool PlainToHtmlIn(char* buffer, size_t capacity);

// The plain text of an HTML text, in a new heap block (HeapRelease), or null when memory is short.
// Tags are dropped, paragraphs and line breaks become CR LF, entities are dropped and line
// breaks and blank runs become one blank.
char* HtmlToPlain(const char* text);
