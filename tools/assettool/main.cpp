// tarrow-asset: turns rendered media sources into what the packs hold.
//
//   tarrow-asset jpeg IN.png OUT.jpg [--alpha OUT_ALPHA.jpg] [--matte RRGGBB] [--quality N]
//       The image as a JPEG. Without --alpha its transparency is laid over the
//       matte colour (default black); with it, the colour is kept where the
//       image is opaque and blended towards the matte where it is not, and the
//       alpha goes to a greyscale companion JPEG.
//   tarrow-asset utf16 IN.txt OUT.txt
//       UTF-8 text as UTF-16 little-endian with a byte-order mark.
//   tarrow-asset meta OUT [--image-size N] [--font-size N] [--separate-alpha] FILE...
//       A "tpk.meta" for the files: every .png or .jpg whose sides are not
//       both powers of two is marked no_mipmaps; .fnt files are listed under
//       the font section. Sizes are the screen side the media were made for.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Prints the reason and returns 1, the tool's exit status for a failed job, so that a caller can
// write "return Fail(...)".
int Fail(const std::string& message)
{
    fprintf(stderr, "tarrow-asset: %s\n", message.c_str());
    return 1;
}

// "media/ui/a.png" gives "a.png"; a path without a slash comes back whole.
std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The length is tested first: size() is unsigned, so s.size() - n would wrap round on a string
// shorter than the tail.
bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// v & (v - 1) clears the lowest set bit, which leaves nothing of a power of two: 64 & 63 is 0, but
// 96 & 95 is 64. Zero would pass that test too, hence v > 0.
bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// The quality goes in as text because gdk_pixbuf_save takes its options as pairs of strings,
// closed by a null pointer. A failure is printed here, so the caller only has to pass on the
// status.
bool SaveJpeg(GdkPixbuf* image, const std::string& path, int quality)
{
    char q[16];
    snprintf(q, sizeof q, "%d", quality);
    GError* error = nullptr;
    if (!gdk_pixbuf_save(image, path.c_str(), "jpeg", &error, "quality", q, nullptr)) {
        fprintf(stderr, "tarrow-asset: %s: %s\n", path.c_str(), error ? error->message : "cannot write");
        if (error) g_error_free(error);
        return false;
    }
    return true;
}

int Jpeg(int argc, char** argv)
{
    if (argc < 4) return Fail("jpeg needs IN.png OUT.jpg");
    std::string in = argv[2], out = argv[3], alphaOut;
    unsigned matte = 0;
    int quality = 90;
    for (int i = 4; i < argc; i++) {
        const std::string a = argv[i];
        // Each jpeg option takes a value, so this one test covers the argv[++i] of the branches
        // below. An unknown option in last place is therefore reported as lacking a value.
        if (i + 1 >= argc) return Fail("option " + a + " needs a value");
        if (a == "--alpha") alphaOut = argv[++i];
        else if (a == "--matte") matte = (unsigned)strtoul(argv[++i], nullptr, 16);
        else if (a == "--quality") quality = atoi(argv[++i]);
        else return Fail("unknown option " + a);
    }
    GError* error = nullptr;
    GdkPixbuf* src = gdk_pixbuf_new_from_file(in.c_str(), &error);
    if (!src) {
        Fail(in + ": " + (error ? error->message : "cannot read"));
        if (error) g_error_free(error);
        return 1;
    }
    // Rows are stepped by the rowstride, not by w * channels, because a pixbuf may pad its rows.
    const int w = gdk_pixbuf_get_width(src), h = gdk_pixbuf_get_height(src);
    const int channels = gdk_pixbuf_get_n_channels(src), stride = gdk_pixbuf_get_rowstride(src);
    const guchar* pixels = gdk_pixbuf_read_pixels(src);
    const bool hasAlpha = gdk_pixbuf_get_has_alpha(src);
    GdkPixbuf* colour = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    GdkPixbuf* alpha = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    const int m[3] = { (int)(matte >> 16) & 255, (int)(matte >> 8) & 255, (int)matte & 255 };
    for (int y = 0; y < h; y++) {
        const guchar* s = pixels + (size_t)y * stride;
        guchar* c = gdk_pixbuf_get_pixels(colour) + (size_t)y * gdk_pixbuf_get_rowstride(colour);
        guchar* a = gdk_pixbuf_get_pixels(alpha) + (size_t)y * gdk_pixbuf_get_rowstride(alpha);
        for (int x = 0; x < w; x++, s += channels, c += 3, a += 3) {
            // Without an alpha channel s[3] would already belong to the next pixel, so such an
            // image counts as opaque.
            const int v = hasAlpha ? s[3] : 255;
            // Adding 127 rounds to the nearest value: colour 200 at alpha 200 over black is 40000
            // / 255, which gives 157 where plain division gives 156. Alpha 255 returns the colour
            // unchanged and alpha 0 the matte.
            for (int k = 0; k < 3; k++) c[k] = (guchar)((s[k] * v + m[k] * (255 - v) + 127) / 255);
            // A pixbuf has no single-channel format, so grey is three equal channels.
            a[0] = a[1] = a[2] = (guchar)v;
        }
    }
    // The companion is written only after the colour image succeeded, and only if --alpha named a
    // file.
    const bool ok = SaveJpeg(colour, out, quality) && (alphaOut.empty() || SaveJpeg(alpha, alphaOut, quality));
    g_object_unref(colour);
    g_object_unref(alpha);
    g_object_unref(src);
    return ok ? 0 : 1;
}

bool ReadAll(const std::string& path, std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    fclose(f);
    return true;
}

int Utf16(int argc, char** argv)
{
    if (argc != 4) return Fail("utf16 needs IN OUT");
    std::string text;
    if (!ReadAll(argv[2], text)) return Fail(std::string("cannot read ") + argv[2]);
    glong units = 0;
    GError* error = nullptr;
    // units receives the number of 16-bit units, where a character beyond U+FFFF counts as two.
    // Malformed input gives null with the reason in error; the result is released with g_free.
    gunichar2* utf16 = g_utf8_to_utf16(text.data(), (glong)text.size(), nullptr, &units, &error);
    if (!utf16) {
        Fail(std::string(argv[2]) + ": " + (error ? error->message : "not UTF-8"));
        if (error) g_error_free(error);
        return 1;
    }
    std::string out = "\xFF\xFE";
    for (glong i = 0; i < units; i++) {
        // Splitting each unit by hand gives the low byte first whatever the host's byte order:
        // U+20AC becomes AC 20.
        out += (char)(utf16[i] & 0xFF);
        out += (char)(utf16[i] >> 8);
    }
    g_free(utf16);
    FILE* f = fopen(argv[3], "wb");
    if (!f) return Fail(std::string("cannot write ") + argv[3]);
    const bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first in the condition so that the file is closed even after a short write; it
    // also flushes, so a full disk may show up only here.
    return fclose(f) == 0 && ok ? 0 : Fail(std::string("cannot write ") + argv[3]);
}

int Meta(int argc, char** argv)
{
    if (argc < 3) return Fail("meta needs OUT");
    const std::string out = argv[2];
    int imageSize = 0, fontSize = 0, separateAlpha = 0;
    std::vector<std::string> files;
    for (int i = 3; i < argc; i++) {
        const std::string a = argv[i];
        // A size option in last place has no value, fails the next test and ends up as an unknown
        // option.
        if (a == "--separate-alpha") separateAlpha = 1;
        else if ((a == "--image-size" || a == "--font-size") && i + 1 < argc)
            (a == "--image-size" ? imageSize : fontSize) = atoi(argv[++i]);
        else if (a.compare(0, 2, "--") == 0) return Fail("unknown option " + a);
        else files.push_back(a);
    }
    // Two separate lists let images and fonts come in mixed order on the command line; files with
    // other endings enter neither.
    std::string images, fonts;
    for (const std::string& f : files) {
        const std::string name = BaseName(f);
        if (EndsWith(name, ".png") || EndsWith(name, ".jpg")) {
            int w = 0, h = 0;
            // The image is opened by its full path, while the entry holds only the base name.
            if (!gdk_pixbuf_get_file_info(f.c_str(), &w, &h)) return Fail("cannot read the image " + f);
            const int flat = PowerOfTwo(w) && PowerOfTwo(h) ? 0 : 1;
            images += "      <file path=\"" + name + "\" no_mipmaps=\"" + std::to_string(flat) + "\"/>\n";
        } else if (EndsWith(name, ".fnt")) {
            fonts += "      <file path=\"" + name + "\" keep_color=\"0\"/>\n";
        }
    }
    // The text is complete before OUT is opened, so an unreadable image leaves an existing file as
    // it was.
    std::string xml = "<?xml version=\"1.0\"?>\n<meta>\n";
    xml += "  <image>\n";
    // Zero means not given, and the element is then left out.
    if (imageSize > 0) xml += "    <original_size value=\"" + std::to_string(imageSize) + "\"/>\n";
    xml += "    <separate_alpha value=\"" + std::to_string(separateAlpha) + "\"/>\n";
    xml += "    <files>\n" + images + "    </files>\n  </image>\n";
    xml += "  <font>\n";
    if (fontSize > 0) xml += "    <original_size value=\"" + std::to_string(fontSize) + "\"/>\n";
    xml += "    <files>\n" + fonts + "    </files>\n  </font>\n</meta>\n";
    FILE* f = fopen(out.c_str(), "wb");
    if (!f) return Fail("cannot write " + out);
    const bool ok = fwrite(xml.data(), 1, xml.size(), f) == xml.size();
    return fclose(f) == 0 && ok ? 0 : Fail("cannot write " + out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && !strcmp(argv[1], "jpeg")) return Jpeg(argc, argv);
    if (argc >= 2 && !strcmp(argv[1], "utf16")) return Utf16(argc, argv);
    if (argc >= 2 && !strcmp(argv[1], "meta")) return Meta(argc, argv);
    fputs("usage: tarrow-asset jpeg IN.png OUT.jpg [--alpha OUT_ALPHA.jpg] [--matte RRGGBB] [--quality N]\n"
          "       tarrow-asset utf16 IN.txt OUT.txt\n"
          "       tarrow-asset meta OUT [--image-size N] [--font-size N] [--separate-alpha] FILE...\n",
          stderr);
    // Wrong usage gives 2, to tell it from a failed job's 1.
    return 2;
}
