/*
 * Keeps accounts findable by id, by rank and by pieces of their name. Add enters an account in the
 * entries array, the whole ranking, its location's ranking and the name runs; SetScore moves it in
 * both rankings, so they stay in step. The lookups only read, and a search for a longer text goes
 * from Candidates on to NameContains.
 */
#include "VorlServerPlayerIndex.h"

#include <limits.h>

#include "VorlServerText.h"

// The size takes the top byte and up to three characters fill the rest from the left, so runs of
// different lengths never share a key: "ab" gives 0x02616200. The cast to uint8_t keeps a byte
// above 127 from spreading its sign over the others.
uint32_t CVorlServerPlayerIndex::Gram(const char* text, int size)
{
    uint32_t g = (uint32_t)size << 24;
    for (int i = 0; i < size; ++i) g |= (uint32_t)(uint8_t)text[i] << (8 * (2 - i));
    return g;
}

void CVorlServerPlayerIndex::Clear()
{
    entries.clear();
    all.clear();
    byLocation.clear();
    grams.clear();
}

void CVorlServerPlayerIndex::Add(int id, const std::string& name, const std::string& location, int score)
{
    if (id <= 0 || Find(id)) return;
    // Growing may move the entries, so a reference from LocationOf does not outlive an Add. Ids
    // skipped over get entries with used false.
    if (id >= (int)entries.size()) entries.resize((size_t)id + 1);
    Entry& e = entries[(size_t)id];
    e.used = true;
    e.lowerName = VorlServerText::Lower(name);
    e.location = location;
    e.score = score;
    all.insert(Key(-score, id));
    byLocation[location].insert(Key(-score, id));
    const int n = (int)e.lowerName.size();
    for (int size = 1; size <= 3; ++size)
        for (int at = 0; at + size <= n; ++at) {
            // A run that repeats within a name, as "n" in "anna", finds this id last in the list
            // and is not added twice.
            std::vector<int>& ids = grams[Gram(e.lowerName.data() + at, size)];
            if (ids.empty() || ids.back() != id) ids.push_back(id);
        }
}

void CVorlServerPlayerIndex::SetScore(int id, int score)
{
    Entry* found = id > 0 && id < (int)entries.size() && entries[(size_t)id].used ? &entries[(size_t)id] : nullptr;
    if (!found || found->score == score) return;
    Entry& e = *found;
    Ranking& local = byLocation[e.location];
    // The old key is built from the old score, so both erases must come before e.score changes.
    all.erase(Key(-e.score, id));
    local.erase(Key(-e.score, id));
    e.score = score;
    all.insert(Key(-score, id));
    local.insert(Key(-score, id));
}

int CVorlServerPlayerIndex::CountAt(const std::string& location) const
{
    auto it = byLocation.find(location);
    return it == byLocation.end() ? 0 : (int)it->second.size();
}

int CVorlServerPlayerIndex::RankOfScore(int score) const
{
    // INT_MIN sorts before every id, so accounts with this same score are not counted: with scores
    // 50, 40 and 40, a score of 40 ranks 2.
    return (int)all.order_of_key(Key(-score, INT_MIN)) + 1;
}

int CVorlServerPlayerIndex::At(int i) const
{
    if (i < 0 || i >= (int)all.size()) return 0;
    return all.find_by_order((size_t)i)->second;
}

int CVorlServerPlayerIndex::AtLocation(const std::string& location, int i) const
{
    auto it = byLocation.find(location);
    if (it == byLocation.end() || i < 0 || i >= (int)it->second.size()) return 0;
    return it->second.find_by_order((size_t)i)->second;
}

int CVorlServerPlayerIndex::PositionAtLocation(int id) const
{
    const Entry* e = Find(id);
    if (!e) return -1;
    auto local = byLocation.find(e->location);
    return local == byLocation.end() ? -1 : (int)local->second.order_of_key(Key(-e->score, id));
}

CVorlServerPlayerIndex::Key CVorlServerPlayerIndex::KeyOf(int id) const
{
    const Entry* e = Find(id);
    return Key(e ? -e->score : 0, id);
}

const std::vector<int>* CVorlServerPlayerIndex::Candidates(const std::string& text, bool& exact) const
{
    const int n = (int)text.size();
    exact = n <= 3;
    const std::vector<int>* best = nullptr;
    const int size = n < 3 ? n : 3;
    for (int at = 0; at + size <= n; ++at) {
        auto it = grams.find(Gram(text.data() + at, size));
        // One run that no name has rules out the whole text. Having every run is not proof,
        // though: "annxnna" has both runs of "anna" but does not contain it, so exact is false
        // above three characters.
        if (it == grams.end()) return nullptr;
        if (!best || it->second.size() < best->size()) best = &it->second;
    }
    return best;
}

bool CVorlServerPlayerIndex::NameContains(int id, const std::string& text) const
{
    const Entry* e = Find(id);
    return e && e->lowerName.find(text) != std::string::npos;
}

const std::string& CVorlServerPlayerIndex::LocationOf(int id) const
{
    static const std::string none;
    const Entry* e = Find(id);
    return e ? e->location : none;
}
