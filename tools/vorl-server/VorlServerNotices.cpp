/*
 * Keeps each link's waiting notices in two maps: by order of arrival, for sending, and by player
 * and kind, for finding one to replace or cancel. Add, TakeBack and Forget change both together
 * with the total count. A link whose last notice goes is erased, so a stored queue is never empty.
 */
#include "VorlServerNotices.h"

bool CVorlServerNotices::Add(int link, const Notice& notice)
{
    if (notice.kind == WITHDRAWAL && TakeBack(link, notice.from, CHALLENGE)) return false;
    if (notice.kind == BUDDY_WITHDRAWAL && TakeBack(link, notice.from, BUDDY_REQUEST)) return false;
    TakeBack(link, notice.from, notice.kind);
    // Looked up only after TakeBack, which may erase the link's queue and would leave an earlier
    // reference dangling.
    Queue& q = links[link];
    const uint64_t order = q.next++;
    q.byOrder[order] = notice;
    q.byAsk[std::make_pair(notice.from, notice.kind)] = order;
    ++count;
    return true;
}

bool CVorlServerNotices::TakeBack(int link, int from, int kind)
{
    auto l = links.find(link);
    if (l == links.end()) return false;
    auto a = l->second.byAsk.find(std::make_pair(from, kind));
    if (a == l->second.byAsk.end()) return false;
    l->second.byOrder.erase(a->second);
    l->second.byAsk.erase(a);
    --count;
    if (l->second.byOrder.empty()) links.erase(l);
    return true;
}

const CVorlServerNotices::Notice* CVorlServerNotices::First(int link) const
{
    auto l = links.find(link);
    // begin() is valid because empty queues are not kept.
    return l == links.end() ? nullptr : &l->second.byOrder.begin()->second;
}

void CVorlServerNotices::PopFirst(int link)
{
    auto l = links.find(link);
    if (l == links.end()) return;
    const Notice& n = l->second.byOrder.begin()->second;
    TakeBack(link, n.from, n.kind);
}

void CVorlServerNotices::Forget(int link)
{
    auto l = links.find(link);
    if (l == links.end()) return;
    count -= l->second.byOrder.size();
    links.erase(l);
}

std::vector<int> CVorlServerNotices::Links() const
{
    std::vector<int> out;
    out.reserve(links.size());
    for (const auto& l : links) out.push_back(l.first);
    return out;
}
