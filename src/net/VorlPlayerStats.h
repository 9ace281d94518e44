#ifndef TARROW_NET_VORLPLAYERSTATS_H
#define TARROW_NET_VORLPLAYERSTATS_H

// A player's statistics: the six INTEGER fields [0] to [5] of a constructed
// field of a player entry or player record. All 0 until read.
struct CVorlPlayerStats {
    int number = 0;   // [0], not shown
    int rank = 0;     // [1]
    int score = 0;    // [2]
    int wins = 0;     // [3]
    int ties = 0;     // [4]
    int losses = 0;   // [5]
};

#endif
