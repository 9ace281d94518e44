#include "VorlServerRoom.h"

#include <iterator>

void CVorlServerRoom::Unrank(uint32_t address, const Holder& h)
{
    if (!h.givers.empty()) ranking.erase(std::make_pair(h.held, address));
}

void CVorlServerRoom::Rank(uint32_t address, const Holder& h)
{
    if (!h.givers.empty()) ranking.insert(std::make_pair(h.held, address));
}

void CVorlServerRoom::Hold(int id, uint32_t address, bool closable)
{
    if (links.count(id)) return;
    Link& l = links[id];
    l.address = address;
    l.closable = closable;
    Holder& h = holders[address];
    Unrank(address, h);
    ++h.held;
    if (Gives(l)) h.givers.insert(id);
    Rank(address, h);
}

void CVorlServerRoom::Release(int id)
{
    auto it = links.find(id);
    if (it == links.end()) return;
    const Link l = it->second;
    links.erase(it);
    if (l.onReserved) --taken;
    auto hit = holders.find(l.address);
    Holder& h = hit->second;
    Unrank(l.address, h);
    --h.held;
    h.givers.erase(id);
    if (h.held == 0) {
        holders.erase(hit);
    } else {
        Rank(l.address, h);
    }
}

void CVorlServerRoom::SetGives(int id, Link& l, bool gives)
{
    Holder& h = holders[l.address];
    Unrank(l.address, h);
    if (gives) {
        h.givers.insert(id);
    } else {
        h.givers.erase(id);
    }
    Rank(l.address, h);
}

void CVorlServerRoom::SetClosable(int id, bool closable)
{
    auto it = links.find(id);
    if (it == links.end() || it->second.closable == closable) return;
    Link& l = it->second;
    const bool gave = Gives(l);
    l.closable = closable;
    if (Gives(l) != gave) SetGives(id, l, Gives(l));
}

void CVorlServerRoom::Reserve()
{
    ++reserved;
}

void CVorlServerRoom::TakeReserved(int id)
{
    auto it = links.find(id);
    if (it == links.end() || it->second.onReserved || taken >= reserved) return;
    Link& l = it->second;
    const bool gave = Gives(l);
    l.onReserved = true;
    ++taken;
    if (gave) SetGives(id, l, false);
}

void CVorlServerRoom::Unreserve(int id)
{
    if (reserved > 0) --reserved;
    auto it = links.find(id);
    if (it != links.end() && it->second.onReserved) {
        Link& l = it->second;
        l.onReserved = false;
        --taken;
        if (Gives(l)) SetGives(id, l, true);
    }
}

int CVorlServerRoom::GetHeld(uint32_t address) const
{
    auto it = holders.find(address);
    return it == holders.end() ? 0 : it->second.held;
}

int CVorlServerRoom::Giver(uint32_t address, int except) const
{
    if (ranking.empty()) return 0;
    const int after = GetHeld(address) + 1;
    auto top = ranking.rbegin();
    const Holder& h = holders.at(top->second);
    auto skip = links.find(except);
    if (skip == links.end() || !Gives(skip->second) || skip->second.address != top->second)
        return top->first > after ? *h.givers.begin() : 0;
    // As if except were closed: its holder holds one less, and the next may rank above it.
    std::pair<int, uint32_t> best(0, 0);
    int giver = 0;
    auto g = h.givers.begin();
    if (*g == except) ++g;
    if (g != h.givers.end()) {
        best = std::make_pair(top->first - 1, top->second);
        giver = *g;
    }
    auto next = std::next(top);
    if (next != ranking.rend() && (!giver || *next > best)) {
        best = *next;
        giver = *holders.at(next->second).givers.begin();
    }
    return giver && best.first > after ? giver : 0;
}
