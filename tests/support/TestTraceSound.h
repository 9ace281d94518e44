/*
 * Stands in for real sounds when a test checks what was played and in which order: sounds given
 * the same Trace append to one list, while calls other than Play answer with fixed values and
 * leave no entry.
 */
#ifndef TARROW_TESTS_TESTTRACESOUND_H
#define TARROW_TESTS_TESTTRACESOUND_H

#include <string>
#include <vector>

#include "TarrowSound/ITarrowSoundSource.h"

// What a test saw happen, in order.
typedef std::vector<std::string> Trace;

// A sound that writes "sound:<name>" to a trace when played.
class TraceSound : public ITarrowSoundSource {
public:
    TraceSound(const std::string& name, Trace* trace) : name(name), trace(trace) {}
    TarrowResult Play(int, int, int) override
    {
        if (trace) trace->push_back("sound:" + name);
        return 1;
    }
    TarrowResult Stop(int) override { return 1; }
    TarrowResult Pause(int) override { return 1; }
    int IsPlaying(int) override { return 0; }
    TarrowResult SetPosition(int, int) override { return 1; }
    int GetPosition(int) override { return 0; }
    TarrowResult Prefetch(int) override { return 1; }
    int GetPendingBytes(int) override { return 0; }
    std::string name;
    // Not owned, so it must outlive the sound; with null, Play succeeds but records nothing.
    Trace* trace;
};

#endif
