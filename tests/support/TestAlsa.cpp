/*
 * Each Use function writes a small ALSA configuration into the scratch folder and points
 * ALSA_CONFIG_PATH at it, so the next open of "default" gets the device described there. The
 * configuration, the raw data and the log of one setup share a serial number, which Install alone
 * advances. The Read functions load what a device left behind and give an empty result when the
 * file cannot be opened.
 */
#include "support/TestAlsa.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "support/TestDirs.h"

namespace {

int g_serial = 0;

// A new configuration file each time: ALSA reloads its configuration when
// the list of files changes.
void Install(const std::string& text)
{
    std::string path = TestDirs::Path("asound-" + std::to_string(++g_serial) + ".conf");
    FILE* f = fopen(path.c_str(), "w");
    // The variable keeps its former value here, so the previous device stays in force.
    if (!f) return;
    fputs(text.c_str(), f);
    fclose(f);
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

}  // namespace

namespace TestAlsa {

std::string UseFile()
{
    // Install advances the counter afterwards, so g_serial + 1 is the number the configuration
    // will get: the first call pairs pcm-1.raw with asound-1.conf.
    std::string out = TestDirs::Path("pcm-" + std::to_string(g_serial + 1) + ".raw");
    Install("pcm.nullout { type null }\n"
            "pcm.!default {\n"
            "  type file\n"
            "  slave.pcm \"nullout\"\n"
            "  file \"" + out + "\"\n"
            "  format \"raw\"\n"
            "}\n");
    return out;
}

void UseNull()
{
    Install("pcm.!default { type null }\n");
}

void UseNone()
{
    // The configuration is well formed but defines only "other", so the lookup of "default" finds
    // nothing.
    Install("pcm.other { type null }\n");
}

TestPcm UseTestPcm(const std::string& pluginPath, const TestPcmOptions& options)
{
    std::string serial = std::to_string(g_serial + 1);
    TestPcm pcm{TestDirs::Path("pcm-" + serial + ".raw"), TestDirs::Path("pcm-" + serial + ".log")};
    Install("pcm_type.tarrowtest { lib \"" + pluginPath + "\" }\n"
            "pcm.!default {\n"
            "  type tarrowtest\n"
            "  file \"" + pcm.data + "\"\n"
            "  log \"" + pcm.log + "\"\n"
            "  fail " + std::to_string(options.failingWrite) + "\n"
            "  pause " + std::to_string(options.canPause ? 1 : 0) + "\n"
            "  resume " + std::to_string(options.canResume ? 1 : 0) + "\n"
            "  rate " + std::to_string(options.rate) + "\n"
            "}\n");
    return pcm;
}

std::string UseUnderrun(const std::string& pluginPath, int failingWrite)
{
    TestPcmOptions options;
    options.failingWrite = failingWrite;
    return UseTestPcm(pluginPath, options).data;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::vector<uint8_t> bytes = ReadBytes(path);
    std::string line;
    for (uint8_t b : bytes) {
        if (b == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += (char)b;
        }
    }
    // A last line without a line end still counts: "a\nb" gives two lines, "a\n" just one.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<int16_t> ReadSamples16(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadBytes(path);
    // An odd last byte is dropped: 5 bytes give 2 samples, in the byte order of the host.
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

}  // namespace TestAlsa
