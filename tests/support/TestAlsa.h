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
// The test plugin PCM of the library at pluginPath: frames written go to a
// new raw file, whose path is returned, except that write number failingWrite
// (from 1) fails with an underrun, as do all further writes until the PCM is
// prepared again.
std::string UseUnderrun(const std::string& pluginPath, int failingWrite);

std::vector<uint8_t> ReadBytes(const std::string& path);
std::vector<int16_t> ReadSamples16(const std::string& path);
}

#endif
