#ifndef TARROW_TESTS_SUPPORT_TESTPICTURES_H
#define TARROW_TESTS_SUPPORT_TESTPICTURES_H

#include <string>

// Encoded pictures for the decoders' tests: PNG, JPEG and BMP of one colour made
// with gdk-pixbuf, a GIF, an SVG and a progressive JPEG written out, and a PNG or JPEG whose header
// claims another size than its pixels have, and PNGs with chunks added.

// w x h pixels of one colour, encoded as "png", "jpeg" or "bmp"; empty on failure.
std::string TestPictureEncoded(const char* type, int w, int h);
// w x h pixels of noise, encoded as "png" or "jpeg" (whose scan then takes
// nearly all of the file); empty on failure.
std::string TestPictureNoise(const char* type, int w, int h);
// The JPEG cut in half (inside its scan, for TestPictureNoise) with its end
// marker put back.
std::string TestPictureCutJpeg(const std::string& jpeg);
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

// One PNG chunk of that type (four letters) and data, with its length and CRC.
std::string TestPictureChunk(const char* type, const std::string& data);
// The PNG with the chunks (made by TestPictureChunk) right after its IHDR; empty
// when it has no IHDR.
std::string TestPictureWithChunks(const std::string& png, const std::string& chunks);
// A zlib stream of that many zero bytes.
std::string TestPictureDeflated(size_t zeros);
// The PNG with `chunks` zTXt chunks after its IHDR, each inflating to `inflated`
// bytes of text (a 7.9 MB chunk takes about 7.7 KB).
std::string TestPictureTextBomb(const std::string& png, int chunks, size_t inflated);
// A plain w x h RGBA PNG of the test colour with noise in its low bits, every
// row Paeth-filtered, in one IDAT: 2048 x 2048 takes about 3.9 MB.
std::string TestPicturePlain(int w, int h);
// A w x h progressive JPEG of the test colour with noise, as large as it can
// be up to `bytes` (2048 x 2048 reaches 4.18 MB), in that colour space (as
// TestPictureLibjpeg); empty when even the least noise is larger.
std::string TestPictureProgressivePlain(int w, int h, size_t bytes, const char* space = "ycbcr");
// w x h pixels of the test colour with noise of up to +-amplitude per sample,
// written by libjpeg at quality 90 with its own progressive script
// (jpeg_simple_progression) in that colour space: "grey" (6 scans), "ycbcr"
// (10), "rgb" (14), "cmyk" or "ycck" (18); empty for another.
std::string TestPictureLibjpeg(const char* space, int w, int h, int amplitude);
// The same picture (amplitude 2) written by libjpeg with a script of its own
// of `scans` scans: the DC scan, then every component's AC coefficients in
// bands, one component after the other (past 63 scans of a component, its
// one-coefficient bands at half precision, then their refinements). Empty for
// another space, or for scans below 1 or above 1 + 126 per component.
std::string TestPictureLibjpegScans(const char* space, int w, int h, int scans);
// The scans (start-of-scan markers) of a JPEG.
int TestJpegScans(const std::string& jpeg);
// A w x h progressive JPEG (sides multiples of 8) of `components` components
// sampled 1 x 1 and `scans` scans, each over the whole picture, every block
// ended at once: the DC scan of every component (one scan each past four),
// then AC scans of all coefficients, one component each, round robin. With
// refine each component's AC scans are its first at bit 13 and then its
// refinements, which pass over every coefficient of every block. Empty for
// sides that are not multiples of 8.
std::string TestPictureScans(int components, int w, int h, int scans, bool refine);

#endif
