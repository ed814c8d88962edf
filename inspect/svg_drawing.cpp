// SPDX-License-Identifier: MIT
#include "inspect/svg_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "inspect/text_escape.h"

namespace {

// viridis at nine even steps; linear steps between them stay close to
// perceptually uniform.
constexpr unsigned kViridis[] = {0x440154, 0x472D7B, 0x3B528B, 0x2C728E, 0x21908C,
                                 0x27AD81, 0x5DC863, 0xAADC32, 0xFDE725};
constexpr int kStops = sizeof kViridis / sizeof kViridis[0];

// The mask keeps the number to six digits, so that "#", the digits and the closing null just fill
// `text`.
std::string Hex(unsigned rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
  return text;
}

}  // namespace

std::string Colour(double t) {
  t = std::clamp(t, 0.0, 1.0) * (kStops - 1);
  // Held to the last pair of stops, so that i + 1 stays in the table: t = 1 gives 8, i = 7 and f =
  // 1, which is the last stop. t = 0.5 gives i = 4 and f = 0, the middle stop.
  int i = std::min(static_cast<int>(t), kStops - 2);
  double f = t - i;
  unsigned rgb = 0;
  // Red, green and blue are mixed one by one; mixing the whole number would carry from one into
  // the next.
  for (int shift = 16; shift >= 0; shift -= 8) {
    double a = (kViridis[i] >> shift) & 0xFF;
    double b = (kViridis[i + 1] >> shift) & 0xFF;
    rgb |= static_cast<unsigned>(std::lround(a + (b - a) * f)) << shift;
  }
  return Hex(rgb);
}

void AppendScaleGradient(std::string& svg) {
  svg += "<linearGradient id=\"scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
  for (int i = 0; i < kStops; ++i) {
    svg += "<stop offset=\"" + std::to_string(i * 100 / (kStops - 1)) + "%\" stop-color=\"" +
           Hex(kViridis[i]) + "\"/>";
  }
  svg += "</linearGradient>\n";
}

void Text(std::string& svg, int x, int y, const char* anchor, int size, std::string_view text,
          const char* extra) {
  // `extra` is put in as it is, so it must begin with a blank and be valid XML; only `text` is
  // escaped.
  svg += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" text-anchor=\"" +
         anchor + "\" font-size=\"" + std::to_string(size) + "\"" + extra + ">";
  AppendXmlText(svg, text);
  svg += "</text>\n";
}

double EstimatedTextWidth(std::string_view text, int size) {
  std::size_t letters = 0;
  for (char c : text)
    letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // one per UTF-8 character
  // "0000" at size 10 gives 0.62 * 10 * 4 = 24.8 pixels.
  return 0.62 * size * static_cast<double>(letters);
}
