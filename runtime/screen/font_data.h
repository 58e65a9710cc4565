// Packed glyph bitmaps of the two built-in fonts, code page 437, codes 0-255.
// One byte per glyph row, leftmost pixel in bit 7. Start-up expands them to
// one byte per pixel (see screen.h); nothing else reads these arrays.
#pragma once

extern const unsigned char font_8x16_bits[4096];
extern const unsigned char font_8x8_bits[2048];
