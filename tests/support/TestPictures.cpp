#include "support/TestPictures.h"

#include <stdlib.h>
#include <stdint.h>
#include <string.h>

#include <stdio.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>
#include <zlib.h>

#include <vector>

namespace {

uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

void PutBe(std::string& s, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) s[at + i] = (char)(v >> (8 * (bytes - 1 - i)));
}

// The picture encoded as that type; the picture is released. Empty on failure.
std::string Encoded(GdkPixbuf* p, const char* type)
{
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string out;
    if (gdk_pixbuf_save_to_buffer(p, &buffer, &size, type, nullptr, nullptr)) out.assign(buffer, size);
    g_free(buffer);
    g_object_unref(p);
    return out;
}

}  // namespace

std::string TestPictureEncoded(const char* type, int w, int h)
{
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    if (!p) return std::string();
    gdk_pixbuf_fill(p, 0x3080C0FFu);
    return Encoded(p, type);
}

std::string TestPictureGif()
{
    static const uint8_t gif[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                   0x21, 0xF9, 4, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1,
                                   0, 0x3B };
    return std::string((const char*)gif, sizeof gif);
}

std::string TestPictureSvg(int w, int h)
{
    const std::string ws = std::to_string(w), hs = std::to_string(h);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + ws + "\" height=\"" + hs + "\"><rect width=\"" +
           ws + "\" height=\"" + hs + "\" fill=\"red\"/></svg>";
}

std::string TestPictureProgressive(int scans)
{
    std::string j("\xFF\xD8", 2);
    // quantisation table 0: all ones
    j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    // progressive frame: 8 bits, 8 x 8, one component 1 sampled 1x1 with table 0
    j += std::string("\xFF\xC2\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
    // one Huffman code "0" of length 1 for symbol 0 (DC: difference 0; AC: end of block)
    auto table = [](char cls) {
        std::string t("\xFF\xC4\x00\x14", 4);
        t += cls;
        t += '\x01';
        t += std::string(15, '\0');
        t += '\0';
        return t;
    };
    // the scan's one code, padded with ones
    const std::string code("\x7F", 1);
    j += table('\x00') + std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10) + code;
    for (int i = 1; i < scans; i++)
        j += table('\x10') + std::string("\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x00", 10) + code;
    return j + std::string("\xFF\xD9", 2);
}

std::string TestPictureResized(const std::string& picture, int w, int h)
{
    std::string s = picture;
    const uint8_t* d = (const uint8_t*)s.data();
    if (s.size() >= 33 && memcmp(d + 12, "IHDR", 4) == 0) {
        PutBe(s, 16, (uint32_t)w, 4);
        PutBe(s, 20, (uint32_t)h, 4);
        PutBe(s, 29, Crc32((const uint8_t*)s.data() + 12, 17), 4);
        return s;
    }
    // JPEG: walk the marker segments to the first frame header
    for (size_t i = 2; i + 9 <= s.size() && d[i] == 0xFF;) {
        const uint8_t m = d[i + 1];
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            PutBe(s, i + 5, (uint32_t)h, 2);
            PutBe(s, i + 7, (uint32_t)w, 2);
            return s;
        }
        i += 2 + ((size_t)d[i + 2] << 8 | d[i + 3]);
    }
    return std::string();
}

std::string TestPictureChunk(const char* type, const std::string& data)
{
    std::string c(8, '\0');
    PutBe(c, 0, (uint32_t)data.size(), 4);
    memcpy(&c[4], type, 4);
    c += data;
    c.resize(c.size() + 4);
    PutBe(c, c.size() - 4, Crc32((const uint8_t*)c.data() + 4, data.size() + 4), 4);
    return c;
}

std::string TestPictureWithChunks(const std::string& png, const std::string& chunks)
{
    // after the signature and IHDR (8 + 25 bytes)
    if (png.size() < 33 + 12 || memcmp(png.data() + 12, "IHDR", 4) != 0) return std::string();
    return png.substr(0, 33) + chunks + png.substr(33);
}

std::string TestPictureDeflated(size_t zeros)
{
    std::vector<unsigned char> in(zeros, 0);
    uLongf size = compressBound((uLong)zeros);
    std::vector<unsigned char> out(size);
    if (compress2(out.data(), &size, in.data(), (uLong)zeros, 9) != Z_OK) return std::string();
    return std::string((const char*)out.data(), size);
}

std::string TestPictureTextBomb(const std::string& png, int chunks, size_t inflated)
{
    const std::string chunk = TestPictureChunk("zTXt", std::string("Comment\0\0", 9) + TestPictureDeflated(inflated));
    std::string all;
    all.reserve(chunk.size() * (size_t)chunks);
    for (int i = 0; i < chunks; i++) all += chunk;
    return TestPictureWithChunks(png, all);
}

std::string TestPicturePlain(int w, int h)
{
    // Pixels of the test colour with a little noise in green and blue, so
    // that it compresses only so far; every row Paeth-filtered.
    const int stride = w * 4;
    std::vector<uint8_t> rows((size_t)h * stride), filtered;
    filtered.reserve((size_t)h * (stride + 1));
    uint32_t seed = 12345;
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 16; };
    for (int y = 0; y < h; y++) {
        uint8_t* p = rows.data() + (size_t)y * stride;
        for (int x = 0; x < w; x++) {
            const uint32_t r = next();
            p[4 * x] = 0x30;
            p[4 * x + 1] = (uint8_t)(0x80 + (r & 1));
            p[4 * x + 2] = (uint8_t)(0xC0 + ((r >> 1) & 7));
            p[4 * x + 3] = 0xFF;
        }
        filtered.push_back(4);
        const uint8_t* up = y > 0 ? p - stride : nullptr;
        for (int i = 0; i < stride; i++) {
            const int a = i >= 4 ? p[i - 4] : 0, b = up ? up[i] : 0, c = (up && i >= 4) ? up[i - 4] : 0;
            const int pa = abs(b - c), pb = abs(a - c), pc = abs(a + b - 2 * c);
            const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            filtered.push_back((uint8_t)(p[i] - predicted));
        }
    }
    uLongf size = compressBound((uLong)filtered.size());
    std::vector<unsigned char> data(size);
    if (compress2(data.data(), &size, filtered.data(), (uLong)filtered.size(), 6) != Z_OK) return std::string();
    std::string header(13, '\0');
    PutBe(header, 0, (uint32_t)w, 4);
    PutBe(header, 4, (uint32_t)h, 4);
    header[8] = 8;   // bits per sample
    header[9] = 6;   // RGBA
    static const char signature[8] = { (char)0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    return std::string(signature, 8) + TestPictureChunk("IHDR", header) +
           TestPictureChunk("IDAT", std::string((const char*)data.data(), size)) + TestPictureChunk("IEND", "");
}

std::string TestPictureNoise(const char* type, int w, int h)
{
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    if (!p) return std::string();
    guchar* pixels = gdk_pixbuf_get_pixels(p);
    const int stride = gdk_pixbuf_get_rowstride(p);
    uint32_t seed = 99;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w * 3; x++) {
            seed = seed * 1103515245u + 12345u;
            pixels[y * stride + x] = (guchar)(seed >> 16);
        }
    return Encoded(p, type);
}

std::string TestPictureCutJpeg(const std::string& jpeg)
{
    std::string cut = jpeg.substr(0, jpeg.size() / 2);
    while (!cut.empty() && (uint8_t)cut.back() == 0xFF) cut.pop_back();
    return cut + "\xFF\xD9";
}

namespace {

// A progressive script of `scans` scans for n components (at most four), as
// libjpeg's -scans takes one: the DC scan of every component, then each
// component's AC coefficients in bands; a component with more than 63 AC
// scans has its 63 one-coefficient bands sent at half precision first, then
// refined one by one. False when the scans cannot be made so (fewer than
// one, more than 1 + 126 n).
bool ScanScript(int n, int scans, std::vector<jpeg_scan_info>& script)
{
    if (n < 1 || n > 4 || scans < 1 || scans > 1 + 126 * n) return false;
    script.clear();
    jpeg_scan_info dc = {};
    dc.comps_in_scan = n;
    for (int k = 0; k < n; k++) dc.component_index[k] = k;
    script.push_back(dc);
    const int ac = scans - 1;
    for (int k = 0; k < n; k++) {
        const int bands = ac / n + (k < ac % n ? 1 : 0);
        auto scan = [&](int ss, int se, int ah, int al) {
            jpeg_scan_info s = {};
            s.comps_in_scan = 1;
            s.component_index[0] = k;
            s.Ss = ss;
            s.Se = se;
            s.Ah = ah;
            s.Al = al;
            script.push_back(s);
        };
        if (bands <= 63) {
            for (int b = 0; b < bands; b++) scan(1 + 63 * b / bands, 63 * (b + 1) / bands, 0, 0);
        } else {
            for (int b = 1; b <= 63; b++) scan(b, b, 0, 1);
            for (int b = 1; b <= bands - 63; b++) scan(b, b, 1, 0);
        }
    }
    return true;
}


// w x h pixels of the test colour with noise of up to +-amplitude per
// sample, as a progressive JPEG of that quality written by libjpeg's own
// script in that colour space (see TestPictureLibjpeg); empty for another.
std::string ProgressiveJpeg(int w, int h, int amplitude, int quality, const std::string& space, int scans = 0)
{
    struct Space {
        const char* name;
        J_COLOR_SPACE in, file;
        int components;
    };
    static const Space spaces[] = {
        { "grey", JCS_GRAYSCALE, JCS_GRAYSCALE, 1 }, { "ycbcr", JCS_RGB, JCS_YCbCr, 3 },
        { "rgb", JCS_RGB, JCS_RGB, 3 },              { "cmyk", JCS_CMYK, JCS_CMYK, 4 },
        { "ycck", JCS_CMYK, JCS_YCCK, 4 },
    };
    const Space* chosen = nullptr;
    for (const Space& sp : spaces)
        if (space == sp.name) chosen = &sp;
    if (!chosen) return std::string();
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = (JDIMENSION)w;
    c.image_height = (JDIMENSION)h;
    c.input_components = chosen->components;
    c.in_color_space = chosen->in;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, chosen->file);
    jpeg_set_quality(&c, quality, TRUE);
    const int n = chosen->components;
    std::vector<jpeg_scan_info> script;
    if (scans > 0) {
        if (!ScanScript(n, scans, script)) {
            jpeg_destroy_compress(&c);
            return std::string();
        }
        c.scan_info = script.data();
        c.num_scans = (int)script.size();
    } else {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row((size_t)w * n);
    // The test colour; as CMYK with the Adobe marker libjpeg writes, each
    // ink stored as 255 minus its amount, and no black.
    const int rgb[3] = { 0x30, 0x80, 0xC0 }, cmyk[4] = { 0x30, 0x80, 0xC0, 0xFF };
    const int* colour = n == 4 ? cmyk : n == 3 ? rgb : rgb + 1;
    uint32_t seed = 7;
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < w * n; x++) {
            seed = seed * 1103515245u + 12345u;
            const int v = colour[x % n] + (int)((seed >> 16) % (unsigned)(2 * amplitude + 1)) - amplitude;
            row[(size_t)x] = (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes((const char*)out, size);
    free(out);
    return bytes;
}

// Bits of entropy-coded data, 0xFF stuffed with a zero, padded with ones.
struct BitWriter {
    std::string bytes;
    uint32_t acc = 0;
    int count = 0;
    // The low n bits (n at most 32), the highest first.
    void Put(uint32_t bits, int n)
    {
        for (int i = n - 1; i >= 0; i--) {
            acc = acc << 1 | ((bits >> i) & 1);
            if (++count == 8) Flush();
        }
    }
    void Zeros(int n)
    {
        for (; n > 0; n--) Put(0, 1);
    }
    void Flush()
    {
        bytes += (char)acc;
        if (acc == 0xFF) bytes += '\0';
        acc = 0;
        count = 0;
    }
    std::string Done()
    {
        if (count > 0) Put(0xFF, 8 - count);
        return bytes;
    }
};

}  // namespace

std::string TestPictureLibjpeg(const char* space, int w, int h, int amplitude)
{
    return ProgressiveJpeg(w, h, amplitude, 90, space);
}

std::string TestPictureLibjpegScans(const char* space, int w, int h, int scans)
{
    return scans > 0 ? ProgressiveJpeg(w, h, 2, 90, space, scans) : std::string();
}

int TestJpegScans(const std::string& jpeg)
{
    const uint8_t* d = (const uint8_t*)jpeg.data();
    int scans = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); i++)
        if (d[i] == 0xFF && d[i + 1] == 0xDA) scans++;
    return scans;
}

std::string TestPictureScans(int components, int w, int h, int scans, bool refine)
{
    if (components < 1 || components > 255 || w <= 0 || h <= 0 || w % 8 || h % 8 || scans < 1) return std::string();
    const int blocks = (w / 8) * (h / 8);
    std::string j("\xFF\xD8", 2);
    j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    std::string frame("\xFF\xC2", 2);
    const int length = 8 + 3 * components;
    frame += (char)(length >> 8);
    frame += (char)length;
    frame += '\x08';
    frame += (char)(h >> 8);
    frame += (char)h;
    frame += (char)(w >> 8);
    frame += (char)w;
    frame += (char)components;
    for (int c = 0; c < components; c++) frame += std::string{ (char)(c + 1), '\x11', '\x00' };
    j += frame;
    // DC: one code "0" for a difference of 0. AC: the end-of-band runs EOB0 to
    // EOB14, codes of 4 bits in that order.
    j += std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(15, '\0') + std::string(1, '\0');
    j += std::string("\xFF\xC4\x00\x22\x10\x00\x00\x00\x0F", 9) + std::string(12, '\0');
    for (int r = 0; r < 15; r++) j += (char)(r << 4);
    auto header = [](const std::vector<int>& ids, int ss, int se, int ah, int al) {
        std::string sos("\xFF\xDA", 2);
        const int n = (int)ids.size(), len = 6 + 2 * n;
        sos += (char)(len >> 8);
        sos += (char)len;
        sos += (char)n;
        for (int id : ids) sos += std::string{ (char)id, '\x00' };
        return sos + std::string{ (char)ss, (char)se, (char)(ah << 4 | al) };
    };
    // The DC scans: every component at once up to four, else one each.
    int made = 0;
    const int dcScans = components <= 4 ? 1 : components;
    for (int d = 0; d < dcScans && made < scans; d++, made++) {
        std::vector<int> ids;
        if (components <= 4)
            for (int c = 0; c < components; c++) ids.push_back(c + 1);
        else
            ids.push_back(d + 1);
        BitWriter bits;
        bits.Zeros((int)ids.size() * blocks);
        j += header(ids, 0, 0, 0, 0) + bits.Done();
    }
    // AC scans round robin over the components, every block ended in runs.
    std::vector<int> passes((size_t)components, 0);
    for (int k = 0; made < scans; k++, made++) {
        const int c = k % components;
        const int i = passes[(size_t)c]++;
        int ah = 0, al = 0;
        if (refine && i <= 13) {
            ah = i == 0 ? 0 : 14 - i;
            al = 13 - i;
        }
        BitWriter bits;
        for (int left = blocks; left > 0;) {
            const int run = left < 32767 ? left : 32767;
            int r = 0;
            while ((2 << r) <= run) r++;
            bits.Put((uint32_t)r, 4);
            bits.Put((uint32_t)(run - (1 << r)), r);
            left -= run;
        }
        j += header({ c + 1 }, 1, 63, ah, al) + bits.Done();
    }
    return j + std::string("\xFF\xD9", 2);
}

std::string TestPictureProgressivePlain(int w, int h, size_t bytes, const char* space)
{
    // The noise that makes the file about that size at quality 100, found by halving.
    std::string best;
    int low = 1, high = 48;
    while (low <= high) {
        const int amplitude = (low + high) / 2;
        std::string j = ProgressiveJpeg(w, h, amplitude, 100, space);
        if (j.size() <= bytes) {
            best.swap(j);
            low = amplitude + 1;
        } else {
            high = amplitude - 1;
        }
    }
    return best;
}

