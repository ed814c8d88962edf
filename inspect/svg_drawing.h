// SPDX-License-Identifier: MIT
// What the SVG pictures share: the colour scale, texts and their room.
#ifndef IIWGSTRIP_INSPECT_SVG_DRAWING_H_
#define IIWGSTRIP_INSPECT_SVG_DRAWING_H_

#include <string>
#include <string_view>

// The colour of the scale (viridis, perceptually uniform) at t from 0 to 1,
// as "#RRGGBB".
std::string Colour(double t);

// The scale as a vertical gradient with id "scale", low at the bottom, for
// the picture's <defs>.
void AppendScaleGradient(std::string& svg);

// A <text> at (x, y) anchored "start", "middle" or "end", with `extra`
// attributes.
void Text(std::string& svg, int x, int y, const char* anchor, int size, std::string_view text,
          const char* extra = "");

// The extent of `text` at font size `size`, as wide as the widest letters of
// a sans-serif font make it, so that a picture can leave room for it.
double EstimatedTextWidth(std::string_view text, int size);

#endif  // IIWGSTRIP_INSPECT_SVG_DRAWING_H_
