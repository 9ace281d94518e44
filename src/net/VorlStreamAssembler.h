#ifndef TARROW_NET_VORLSTREAMASSEMBLER_H
#define TARROW_NET_VORLSTREAMASSEMBLER_H

#include "core/TarrowTypes.h"

/*
===============================================================================

    Cuts one link's byte stream into whole messages.

    Feed takes each received block; every element is handed to the handler
    as soon as its last byte is there, whole elements inside a block in
    place, split ones from the assembler's buffer. The buffer holds
    BUFFER_SIZE bytes; an element larger than that gets a buffer of exactly
    its size, and the next split element below BUFFER_SIZE brings it back.

    Reset forgets a partial element; a Reset from inside the handler (the
    link was reconnected) also ends the Feed that called it, so no byte of
    the old stream reaches the new one.

===============================================================================
*/
class CVorlStreamAssembler {
public:
    typedef void (*Handler)(void* context, const uint8_t* message, int size);

    static constexpr int BUFFER_SIZE = 65536;

    CVorlStreamAssembler() : buffer(nullptr), capacity(0), length(0), partial(0), generation(0) {}
    ~CVorlStreamAssembler() { Free(); }

    // The initial buffer: 1, or 7 when it cannot be had.
    int Init();
    void Free();
    void Reset();

    // 1; 0 when the stream can no longer be framed (an element longer than
    // the codec accepts) or 7 when the buffer cannot grow: the link is then
    // beyond repair and the assembler is reset.
    int Feed(const uint8_t* bytes, int n, Handler handler, void* context);

    int GetCapacity() const { return capacity; }
    int GetBuffered() const { return length; }
    int IsPartial() const { return partial; }

private:
    // Buffer for an element of size bytes (-1: not known yet), keeping the
    // buffered bytes. 1 or 7.
    int Fit(int size);
    // Keeps the start of a split element. 1, 0 or 7 as Feed.
    int Keep(const uint8_t* bytes, int n);

    uint8_t* buffer;
    int capacity;
    int length;
    int partial;
    unsigned generation;
};

#endif
