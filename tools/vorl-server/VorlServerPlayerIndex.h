#ifndef VORL_SERVER_PLAYER_INDEX_H
#define VORL_SERVER_PLAYER_INDEX_H

#include <stdint.h>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

/*
===============================================================================

    The accounts in the orders and groups that player queries need, so that a
    query costs what it returns, not what the store holds.

    Rank order is score, highest first, then id. The whole ranking and the
    ranking of each location are trees that know each entry's position, so
    counts, ranks and pages take logarithmic time. Names are indexed by every
    run of one to three characters (lower case): a search of up to three
    characters finds its exact set, a longer one the smallest set of one of
    its runs, which the caller checks with NameContains.

    Owned by the store, which tells it every new account and score change.
    Entries are kept by id in one array, so that a search checks each of its
    candidates without a lookup.

===============================================================================
*/

class CVorlServerPlayerIndex {
public:
    typedef std::pair<int, int> Key;  // (-score, id): ascending is rank order

    void Clear();
    // A new account (an id already there is ignored).
    void Add(int id, const std::string& name, const std::string& location, int score);
    // The account's score changed (unknown ids are ignored).
    void SetScore(int id, int score);

    // Accounts in total, or with this location.
    int Count() const { return (int)all.size(); }
    int CountAt(const std::string& location) const;
    // 1 + the number of accounts with a higher score than this.
    int RankOfScore(int score) const;
    // The id at position i (from 0) of the ranking, or of the location's;
    // 0 when there is none.
    int At(int i) const;
    int AtLocation(const std::string& location, int i) const;
    // The position of the account in its location's ranking; -1 when unknown.
    int PositionAtLocation(int id) const;
    // The account's key in rank order ((0, id) when unknown).
    Key KeyOf(int id) const;

    // Ids (ascending) among which every name containing text (lower case,
    // not empty) is; exact is set when they are exactly those. Null when
    // no name contains it.
    const std::vector<int>* Candidates(const std::string& text, bool& exact) const;
    // The account's lower-case name contains text.
    bool NameContains(int id, const std::string& text) const;
    // The account's location ("" when unknown).
    const std::string& LocationOf(int id) const;

private:
    typedef __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                             __gnu_pbds::tree_order_statistics_node_update>
        Ranking;
    struct Entry {
        bool used = false;
        std::string lowerName;
        std::string location;
        int score = 0;
    };
    static uint32_t Gram(const char* text, int size);
    const Entry* Find(int id) const { return id > 0 && id < (int)entries.size() && entries[(size_t)id].used ? &entries[(size_t)id] : nullptr; }

    std::vector<Entry> entries;  // by id (account ids are dense)
    Ranking all;
    std::map<std::string, Ranking> byLocation;
    std::unordered_map<uint32_t, std::vector<int>> grams;
};

#endif
