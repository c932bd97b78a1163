/*
 * Supplies glyph measurements for UTF-8 text and picks a font size that fits a box. Advances and
 * kerning come from sorted tables in em, so callers multiply them by the font size. measure
 * reduces the lines from for_each_line to the widest width and a line count, and fit_size repeats
 * that for each candidate size.
 */
#include "engine/text_layout.h"

#include <algorithm>

namespace lifesim::text_layout {

namespace {

struct GlyphAdvance {
    uint32_t cp;
    float em;
};
struct KerningPair {
    uint32_t first, second;
    float em;
};

#include "font_metrics_table.inc"

}  // namespace

float advance(uint32_t cp) {
    const GlyphAdvance* end = std::end(kAdvances);
    const GlyphAdvance* it = std::lower_bound(std::begin(kAdvances), end, cp,
                                              [](const GlyphAdvance& g, uint32_t c) { return g.cp < c; });
    if (it != end && it->cp == cp) return it->em;
    // A codepoint without an entry takes the width of U+FFFD; testing for that value ends the
    // recursion if it has no entry either.
    return cp == 0xFFFD ? 1.0f : advance(0xFFFD);
}

float kerning(uint32_t first, uint32_t second) {
    if (first > 0x7F || second > 0x7F) return 0;
    const KerningPair* end = std::end(kKerning);
    const KerningPair* it =
        std::lower_bound(std::begin(kKerning), end, std::pair{first, second},
                         [](const KerningPair& k, std::pair<uint32_t, uint32_t> p) {
                             return k.first != p.first ? k.first < p.first : k.second < p.second;
                         });
    return it != end && it->first == first && it->second == second ? it->em : 0;
}

uint32_t next_codepoint(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {
        ++i;
        return 0xFFFD;
    }
    // Masks the length bits off the lead byte, leaving 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes. E2 82 AC gives 2, then 0x82, then 0x20AC.
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    size_t k = i + 1;
    for (int n = 0; n < extra; ++n, ++k) {
        // A byte that breaks the sequence is left unread for the next call; i has still moved by
        // at least one, so a loop over the text ends.
        if (k >= s.size() || (byte(k) & 0xC0) != 0x80) {
            i = k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    i = k;
    return cp;
}

Extent measure(std::string_view text, float size, float max_width) {
    Extent e;
    for_each_line(text, size, max_width, [&](const Line& l) {
        e.width = std::max(e.width, l.width);
        ++e.lines;
    });
    return e;
}

int32_t fit_size(std::string_view text, int32_t size, int32_t min_size, float box_w, float box_h, bool wrap) {
    min_size = std::max(min_size, 1);
    // Goes down one size at a time and takes the first that fits. The minimum is returned
    // unmeasured, so text may still overflow at that size.
    for (int32_t s = size; s > min_size; --s) {
        const Extent e = measure(text, float(s), wrap ? box_w : 0);
        if (e.width <= box_w + 0.01f && float(e.lines) * kLineHeight * float(s) <= box_h + 0.01f) return s;
    }
    return std::min(size, min_size);
}

}  // namespace lifesim::text_layout
