#ifndef TARROW_NET_VORLINTPAIR_H
#define TARROW_NET_VORLINTPAIR_H

// Two INTEGER fields [0] and [1]: the integer pair of some message kinds,
// and the items of the list of message 29.
struct CVorlIntPair {
    int first = 0;    // [0]
    int second = 0;   // [1]
};

#endif
