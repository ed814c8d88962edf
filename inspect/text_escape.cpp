// SPDX-License-Identifier: MIT
#include "inspect/text_escape.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8Length(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads the first byte unchecked, so the text must not be empty; ForEachCharacter calls this
  // only while text is left.
  unsigned char lead = byte(0);
  // C0 and C1 are left out because they could begin only overlong forms of ASCII characters; 80 to
  // BF are continuation bytes and cannot lead.
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  // Must come before the loop, which reads `length` bytes: E2 82 at the end of the text calls for
  // 3 bytes, has 2 and gives 0.
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  // No overlong forms, no surrogates, nothing above U+10FFFF.
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;
  if (lead == 0xED && byte(1) > 0x9F) return 0;
  if (lead == 0xF0 && byte(1) < 0x90) return 0;
  if (lead == 0xF4 && byte(1) > 0x8F) return 0;
  return length;
}

// Calls `ascii(c)` for each ASCII character and `other(sequence)` with the
// UTF-8 form of every other character, invalid bytes taken as Latin-1.
template <typename Ascii, typename Other>
void ForEachCharacter(std::string_view text, Ascii ascii, Other other) {
  while (!text.empty()) {
    std::size_t length = Utf8Length(text);
    if (length == 1) {
      ascii(text[0]);
    } else if (length > 1) {
      other(text.substr(0, length));
    } else {
      auto code = static_cast<unsigned char>(text[0]);
      // The code is 80 or higher here, since lower bytes have length 1, and two bytes hold it: F8
      // gives C0 | 3 = C3 and 80 | 38 = B8.
      const char latin1[2] = {static_cast<char>(0xC0 | (code >> 6)),
                              static_cast<char>(0x80 | (code & 0x3F))};
      // The view points at a local array, so `other` must copy the bytes before it returns.
      other(std::string_view(latin1, 2));
      // Only the one byte is used up; the next is examined afresh and may begin a valid sequence.
      length = 1;
    }
    text.remove_prefix(length);
  }
}

bool IsControl(char c) {
  // Without the cast, bytes from 80 up would be negative where char is signed and count as
  // controls; AppendTsvField passes such bytes.
  auto code = static_cast<unsigned char>(c);
  return code < 0x20 || code == 0x7F;
}

}  // namespace

std::string_view TrimTrailingBlanks(std::string_view text) {
  std::string_view::size_type end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view TrimBlanks(std::string_view text) {
  text = TrimTrailingBlanks(text);
  // For text of blanks only, TrimTrailingBlanks has left nothing, and substr(0) of the empty view
  // is valid.
  return text.substr(text.find_first_not_of(' ') == std::string_view::npos
                         ? text.size()
                         : text.find_first_not_of(' '));
}

char* PutCsvField(char* out, std::string_view text, bool alwaysQuote) {
  if (!alwaysQuote && text.find_first_of(",\"\r\n") == std::string_view::npos) {
    std::copy(text.begin(), text.end(), out);
    return out + text.size();
  }
  *out++ = '"';
  for (char c : text) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

void AppendCsvField(std::string& out, std::string_view text, bool alwaysQuote) {
  std::size_t start = out.size();
  // Room for the worst case, every character a quote: a lone quote becomes four characters, 2 * 1
  // + 2. The pointer is taken after this, as resizing may move the buffer.
  out.resize(start + 2 * text.size() + 2);
  char* end = PutCsvField(out.data() + start, text, alwaysQuote);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  ForEachCharacter(
      text,
      [&](char c) {
        if (c == '"' || c == '\\') {
          out += '\\';
          out += c;
        } else if (IsControl(c)) {
          char escape[8];
          // Six characters and the closing null fit in the 8.
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
      },
      [&](std::string_view sequence) { out += sequence; });
  out += '"';
}

void AppendXmlText(std::string& out, std::string_view text) {
  ForEachCharacter(
      text,
      [&](char c) {
        switch (c) {
          case '&':
            out += "&amp;";
            break;
          case '<':
            out += "&lt;";
            break;
          case '>':
            out += "&gt;";
            break;
          case '"':
            out += "&quot;";
            break;
          case '\'':
            out += "&apos;";
            break;
          default:
            if (IsControl(c)) {
              out += "\xEF\xBF\xBD";
            } else {
              out += c;
            }
        }
      },
      [&](std::string_view sequence) { out += sequence; });
}

void AppendTsvField(std::string& out, std::string_view text) {
  // Byte for byte, without ForEachCharacter: bytes from 80 up go out as they came in, so Latin-1
  // text stays Latin-1.
  for (char c : text)
    out += IsControl(c) ? ' ' : c;
}
