#ifndef TARROW_TESTS_TESTALSA_H
#define TARROW_TESTS_TESTALSA_H

#include <stdint.h>
#include <string>
#include <vector>

// Points the ALSA PCM "default" of this test process at a device of its
// own, through an ALSA configuration in the scratch folder (ALSA_CONFIG_PATH,
// read by the next snd_pcm_open). Nothing outside the process changes.
namespace TestAlsa {
// A file PCM: every frame written goes to a new raw file in the scratch
// folder, whose path is returned. The file is complete once the PCM is
// closed.
std::string UseFile();
// A null PCM that takes every write and keeps nothing.
void UseNull();
// A configuration with no "default" PCM, so that opening it fails.
void UseNone();
// How the test plugin PCM behaves.
struct TestPcmOptions {
    int failingWrite = 0;   // this write (from 1) and all further ones fail with
                            // an underrun until the PCM is prepared; 0 never
    int canPause = 1;       // the hardware parameters report pause
    int canResume = 1;      // and resume
    int rate = 0;           // the one rate the device takes; 0 any of 8000..96000
};
// The files of a test plugin PCM: the raw frames written, and a log of the
// calls it was given, one line each ("open nonblock=1", "hw_params access=...
// format=... channels=N rate=N buffer=N resample=N", "sw_params avail_min=N
// start_threshold=N", "prepare", "write FRAMES", "pause N", "resume", "stop",
// "close"), written as they come.
struct TestPcm {
    std::string data;
    std::string log;
};
// The test plugin PCM of the library at pluginPath.
TestPcm UseTestPcm(const std::string& pluginPath, const TestPcmOptions& options = TestPcmOptions());
// The test plugin PCM whose write number failingWrite fails with an
// underrun; the path of the raw frames.
std::string UseUnderrun(const std::string& pluginPath, int failingWrite);

std::vector<uint8_t> ReadBytes(const std::string& path);
// The lines of a text file, without their line ends.
std::vector<std::string> ReadLines(const std::string& path);
std::vector<int16_t> ReadSamples16(const std::string& path);
}

#endif
