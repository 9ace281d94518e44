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

std::vector<uint8_t> ReadBytes(const std::string& path);
std::vector<int16_t> ReadSamples16(const std::string& path);
}

#endif
