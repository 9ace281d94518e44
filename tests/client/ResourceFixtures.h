#ifndef TARROW_TESTS_CLIENT_RESOURCEFIXTURES_H
#define TARROW_TESTS_CLIENT_RESOURCEFIXTURES_H

// Packs for the resource manager's tests, written with the pack builder's
// library, and the application they load for: no window, a drawing target
// of a chosen size (TestGraphicsExt) on the test's private Xvfb.
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "TarrowPackWriter.h"
#include "app/TarrowApplication.h"
#include "app/TestGraphicsExt.h"
#include "support/TestDirs.h"
#include "support/TestDisplay.h"

namespace ResourceFixtures {

typedef std::vector<uint8_t> Bytes;
typedef std::vector<std::pair<std::string, Bytes>> Entries;

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A PNG of w x h pixels of one colour 0xAARRGGBB.
inline Bytes Png(int w, int h, uint32_t argb)
{
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    gdk_pixbuf_fill(p, (argb << 8) | (argb >> 24));
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(p, &buffer, &size, "png", nullptr, nullptr);
    Bytes out(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(p);
    return out;
}

// A mono 16-bit PCM WAVE of n samples at 8000 Hz.
inline Bytes Wave(int n)
{
    Bytes out;
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
    };
    auto u16 = [&out](uint32_t v) {
        out.push_back((uint8_t)v);
        out.push_back((uint8_t)(v >> 8));
    };
    const uint32_t data = (uint32_t)n * 2;
    out.insert(out.end(), { 'R', 'I', 'F', 'F' });
    u32(36 + data);
    out.insert(out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    out.insert(out.end(), { 'd', 'a', 't', 'a' });
    u32(data);
    for (int i = 0; i < n; i++) u16((uint32_t)(i * 100) & 0xFFFF);
    return out;
}

// A block font: page "<page>" 32 x 16, glyphs A and B, line height 12.
inline std::string Font(const std::string& page)
{
    return "<font><common lineHeight=\"12\" base=\"10\"/>"
           "<pages><page id=\"0\" file=\"" + page + "\"/></pages><chars count=\"2\">"
           "<char id=\"65\" x=\"0\" y=\"0\" width=\"8\" height=\"8\" xadvance=\"10\" page=\"0\"/>"
           "<char id=\"66\" x=\"8\" y=\"0\" width=\"6\" height=\"8\" xadvance=\"8\" page=\"0\"/>"
           "</chars></font>";
}

// Writes a pack into folder (made when missing); false with a failure.
inline bool WritePack(const std::string& folder, const std::string& file, const Entries& entries)
{
    for (size_t at = 1; at != std::string::npos; at = folder.find('/', at + 1))
        mkdir(folder.substr(0, at).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    CTarrowPackWriter writer;
    for (const auto& e : entries)
        if (writer.AddEntry(e.first, e.second.data(), e.second.size()) != 1) return false;
    return writer.Write(folder + "/" + file) == 1;
}

// The application the manager loads for, made once per test program.
class App : public ITarrowApplication {
public:
    explicit App(TestGraphicsRecord* record) : ITarrowApplication(new TestGraphicsExt(record)) {}
    void OnFrame() override {}
    void SetScreen(int w, int h) { static_cast<TestGraphicsExt*>(graphicsExt)->SetViewport(w, h); }
};

inline App* SharedApp()
{
    static TestGraphicsRecord record;
    static App* app = nullptr;
    if (!app && !TestDisplay::Start().empty()) app = new App(&record);
    return app;
}

}

#endif
