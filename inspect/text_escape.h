// SPDX-License-Identifier: MIT
// Text of an input file written into other formats. Input text is bytes as
// the file has them; where a format needs valid UTF-8 (JSON, SVG), a byte
// that starts no valid UTF-8 sequence is taken as the Latin-1 character of
// that code, which is what old station files mostly hold.
#ifndef IIWGSTRIP_INSPECT_TEXT_ESCAPE_H_
#define IIWGSTRIP_INSPECT_TEXT_ESCAPE_H_

#include <string>
#include <string_view>

// `text` without its leading and trailing blanks.
std::string_view TrimBlanks(std::string_view text);
// `text` without its trailing blanks.
std::string_view TrimTrailingBlanks(std::string_view text);

// A CSV field (RFC 4180): quoted, with quotes doubled, when it holds a comma,
// a quote or a line end, or always when `alwaysQuote` is set.
void AppendCsvField(std::string& out, std::string_view text, bool alwaysQuote = false);
// The same at `out`, which has room for 2 * text.size() + 2 characters;
// returns the end of what was written.
char* PutCsvField(char* out, std::string_view text, bool alwaysQuote = false);
// A JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view text);
// XML character data, also fit for an attribute value in double quotes.
// Control characters, which XML cannot hold, become U+FFFD.
void AppendXmlText(std::string& out, std::string_view text);
// A TSV field: tabs and other control characters become blanks.
void AppendTsvField(std::string& out, std::string_view text);

#endif  // IIWGSTRIP_INSPECT_TEXT_ESCAPE_H_
