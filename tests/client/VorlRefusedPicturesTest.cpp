// The requests of refused pictures and the re-asks sent for them: each
// case runs its steps on a fresh table and checks the requests left (in
// order, with their state and the room each holds), the room held in all,
// the keys that lapsed and the re-asks still out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/VorlRefusedPictures.h"

namespace {

typedef CVorlRefusedPictures R;
const float kWait = (float)R::WAIT_SECONDS;
const int64_t kPage = 20, kOther = 30;   // keys of two re-asks

// "player/kind state held" for each request, in order.
std::string Describe(const R& r)
{
    static const char* const states[] = { "waiting", "asked", "answered" };
    std::string out;
    for (int i = 0; i < r.GetCount(); i++) {
        const R::SRequest& q = r.Get(i);
        if (!out.empty()) out += ", ";
        out += std::to_string(q.playerId) + "/" + std::to_string(q.kind) + " " + states[q.state] + " " +
               std::to_string(q.held);
    }
    return out;
}

struct Case {
    const char* name;
    std::function<void(R&, std::vector<int64_t>&)> steps;
    const char* requests;
    int64_t held;
    std::vector<int64_t> lapsed;
    int reAsks;
};

// Two pictures of a page, asked for again by the re-ask kPage (the first holding the page's room).
void TwoAsked(R& r)
{
    r.Refuse(7, 0, 300);
    r.Refuse(8, 0, 200);
    r.MarkAsked(0, 400, kPage);
    r.MarkAsked(1, 200, kPage);
}

const Case kCases[] = {
    { "a refused picture waits, holding nothing, however long",
      [](R& r, std::vector<int64_t>& l) {
          r.Refuse(7, 0, 300);
          r.Update(600.0f, &l);
      },
      "7/0 waiting 0", 0, {}, 0 },
    { "one request per player and kind, with the last refused size",
      [](R& r, std::vector<int64_t>&) {
          r.Refuse(7, 0, 300);
          r.Refuse(7, 1, 200);
          r.Refuse(7, 0, 500);
          r.MarkAsked(r.Find(7, 0), 500);
      },
      "7/0 asked 500, 7/1 waiting 0", 500, {}, 0 },
    { "sizes and room below zero count as none",
      [](R& r, std::vector<int64_t>&) {
          r.Refuse(7, 0, -5);
          r.MarkAsked(0, -9);
      },
      "7/0 asked 0", 0, {}, 0 },
    { "asked by a query under way, it holds its room for WAIT_SECONDS",
      [](R& r, std::vector<int64_t>& l) {
          r.Refuse(7, 0, 300);
          r.MarkAsked(0, 300);
          r.Update(kWait - 0.1f, &l);
      },
      "7/0 asked 300", 300, {}, 0 },
    { "then waits again without room, and nothing lapses",
      [](R& r, std::vector<int64_t>& l) {
          r.Refuse(7, 0, 300);
          r.MarkAsked(0, 300);
          for (int i = 0; i < 330; i++) r.Update(1.0f / 60.0f, &l);
      },
      "7/0 waiting 0", 0, {}, 0 },
    { "a re-ask holds its requests' room until WAIT_SECONDS",
      [](R& r, std::vector<int64_t>& l) {
          TwoAsked(r);
          r.Update(kWait - 0.1f, &l);
      },
      "7/0 asked 400, 8/0 asked 200", 600, {}, 1 },
    { "unanswered then, it lapses once and its requests end",
      [](R& r, std::vector<int64_t>& l) {
          TwoAsked(r);
          r.Update(kWait - 0.1f, &l);
          r.Update(0.2f, &l);
          r.Update(kWait, &l);
      },
      "", 0, { kPage }, 0 },
    { "its reply answers its requests: they keep their room, and the re-ask never lapses",
      [](R& r, std::vector<int64_t>& l) {
          TwoAsked(r);
          r.Update(kWait - 1.0f, &l);
          r.Replied(kPage);
          r.Update(kWait - 0.1f, &l);
      },
      "7/0 answered 400, 8/0 answered 200", 600, {}, 0 },
    { "answered, without a picture within WAIT_SECONDS of the reply, they end",
      [](R& r, std::vector<int64_t>& l) {
          TwoAsked(r);
          r.Replied(kPage);
          r.Update(kWait, &l);
      },
      "", 0, {}, 0 },
    { "each picture for the screen starts the answered ones' wait again",
      [](R& r, std::vector<int64_t>& l) {
          TwoAsked(r);
          r.Replied(kPage);
          r.Update(kWait - 1.0f, &l);
          r.PictureCame();
          r.Update(kWait - 1.0f, &l);
      },
      "7/0 answered 400, 8/0 answered 200", 600, {}, 0 },
    { "the reply of another query changes nothing",
      [](R& r, std::vector<int64_t>& l) {
          TwoAsked(r);
          r.Replied(kOther);
          r.Update(kWait, &l);
      },
      "", 0, { kPage }, 0 },
    { "a request answered through its page while it waited",
      [](R& r, std::vector<int64_t>&) {
          r.Refuse(7, 0, 300);
          r.MarkAnswered(0);
      },
      "7/0 answered 0", 0, {}, 0 },
    { "refused again, a request waits again; its re-ask still lapses and leaves it",
      [](R& r, std::vector<int64_t>& l) {
          TwoAsked(r);
          r.Refuse(7, 0, 350);
          r.Update(kWait, &l);
      },
      "7/0 waiting 0", 0, { kPage }, 0 },
    { "requests forgotten while their re-ask is out: its key still lapses",
      [](R& r, std::vector<int64_t>& l) {
          TwoAsked(r);
          r.Forget(7, 0);
          r.ForgetAt(0);
          r.Update(kWait, &l);
      },
      "", 0, { kPage }, 0 },
    { "a kind forgotten leaves the others and the re-asks",
      [](R& r, std::vector<int64_t>& l) {
          TwoAsked(r);
          r.Refuse(7, 1, 100);
          r.MarkAsked(2, 100, kOther);
          r.ForgetKind(0);
          r.Update(kWait - 0.1f, &l);
      },
      "7/1 asked 100", 100, {}, 2 },
    { "re-asks lapse each on its own time",
      [](R& r, std::vector<int64_t>& l) {
          TwoAsked(r);
          r.Update(2.0f, &l);
          r.Refuse(9, 1, 100);
          r.MarkAsked(2, 100, kOther);
          r.Update(kWait - 2.0f, &l);
      },
      "9/1 asked 100", 100, { kPage }, 1 },
    { "the owner's queries dropped: its requests wait again and nothing lapses",
      [](R& r, std::vector<int64_t>& l) {
          TwoAsked(r);
          r.ForgetReAsks();
          r.Update(kWait, &l);
      },
      "7/0 waiting 0, 8/0 waiting 0", 0, {}, 0 },
    { "cleared, requests and re-asks go",
      [](R& r, std::vector<int64_t>& l) {
          TwoAsked(r);
          r.Clear();
          r.Update(kWait, &l);
      },
      "", 0, {}, 0 },
    { "indexes out of range and unknown players are ignored",
      [](R& r, std::vector<int64_t>&) {
          r.Refuse(7, 0, 300);
          r.MarkAsked(1, 300, kPage);
          r.MarkAsked(-1, 300, kPage);
          r.MarkAnswered(1);
          r.ForgetAt(1);
          r.ForgetAt(-1);
          r.Forget(8, 0);
      },
      "7/0 waiting 0", 0, {}, 0 },
};

TEST(RefusedPictures, StatesWaitsRoomAndEnds)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        R r;
        std::vector<int64_t> lapsed;
        c.steps(r, lapsed);
        EXPECT_EQ(Describe(r), c.requests);
        EXPECT_EQ(r.GetHeldBytes(), c.held);
        EXPECT_EQ(lapsed, c.lapsed);
        EXPECT_EQ(r.GetReAskCount(), c.reAsks);
    }
}

// A re-ask is out from the first request it asks for until its reply; the
// key of a query under way is never kept.
TEST(RefusedPictures, ReAsksAreKeptByTheirKeys)
{
    R r;
    r.Refuse(7, 0, 300);
    r.Refuse(8, 0, 200);
    r.MarkAsked(0, 300);
    EXPECT_EQ(r.GetReAskCount(), 0);
    r.MarkAsked(1, 200, kPage);
    EXPECT_EQ(r.IsReAsking(kPage), 1);
    EXPECT_EQ(r.IsReAsking(kOther), 0);
    EXPECT_EQ(r.Find(8, 0), 1);
    EXPECT_EQ(r.Find(8, 1), -1);
    EXPECT_EQ(r.Get(1).key, kPage);
    EXPECT_EQ(r.Get(0).key, -1);
    r.Replied(kPage);
    EXPECT_EQ(r.IsReAsking(kPage), 0);
    EXPECT_EQ(r.Get(1).key, -1);
    EXPECT_EQ(r.Get(1).state, (int)R::ANSWERED);
    // The one asked by the query under way waits for its page's reply.
    EXPECT_EQ(r.Get(0).state, (int)R::ASKED);
}

}  // namespace
