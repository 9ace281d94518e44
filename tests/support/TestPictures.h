#ifndef TARROW_TESTS_SUPPORT_TESTPICTURES_H
#define TARROW_TESTS_SUPPORT_TESTPICTURES_H

#include <string>

// Encoded pictures for the decoders' tests: PNG, JPEG and BMP of one colour made
// with gdk-pixbuf, a GIF, an SVG and a progressive JPEG written out, and a PNG or JPEG whose header
// claims another size than its pixels have.

// w x h pixels of one colour, encoded as "png", "jpeg" or "bmp"; empty on failure.
std::string TestPictureEncoded(const char* type, int w, int h);
// A 1 x 1 GIF.
std::string TestPictureGif();
// An SVG document of w x h with one rectangle.
std::string TestPictureSvg(int w, int h);
// An 8 x 8 grey progressive JPEG of `scans` scans (at least 1): the DC scan, then
// AC scans that each end every block at once.
std::string TestPictureProgressive(int scans);
// The PNG (IHDR, CRC made again) or JPEG (first frame header) with the size in its
// header replaced by w x h; the pixel data stays as it was. Empty when no header is found.
std::string TestPictureResized(const std::string& picture, int w, int h);

#endif
