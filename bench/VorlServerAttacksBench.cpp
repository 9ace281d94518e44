// What honest players get from the local server beside players who would
// shut them out, each figure a counter of one run in real time (nothing is
// asserted):
//
// - Two accounts of one address whose every search goes with a logout in
//   the same segment, so that each match made with an honest player ends
//   before he can join, for 60 s, at the server's default settings. The
//   honest player asks again as soon as he is told, joins at once and leaves
//   once started; his partner is the computer (a lone search is given to it
//   after the default 5 s), so every search of his stands alone long enough
//   for the attackers to find it. Measured: his asks' replies and pairings,
//   the matches he starts, and how long he waits to play once the attack
//   ends (beside one match before it).
// - Accounts of one address that search and never open their seats, staying
//   logged in (two that search again whenever told their match is gone, or a
//   fresh account for every search), beside the honest player, for 60 s at
//   the default settings: his asks, the matches he starts, and the time the
//   no-shows' matches hold him.
// - A server full but for two slots of logged-in players (on 40 slots three
//   addresses of 12; on 4,096 about 4,000 on as few addresses as their shares
//   allow), an address opening a bare link every 50 ms and closing it 5 ms
//   later, and two honest players making quick matches for 45 s, each opening
//   his seat a set time after he is told it: matches made, called off,
//   started.
// - A 4-slot server whose last two free slots a challenge's match took, and a
//   newcomer's hello right after, five times: matches started, newcomers in.
//
// The environment's VORL_SERVER_BINARY runs another build of the server;
// only options that every build since 6409013 knows are passed.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "VorlServerBench.h"
#include "VorlTestMatch.h"

namespace {

using namespace VorlServerBench;
using TestWait::Now;

// The server's default wait before a lone search is given to the computer.
const double COMPUTER_WAIT = 5.0;

// What one ask of an honest player came to, by the times he saw it (-1: not seen).
struct Ask {
    double at = 0;         // his search (or challenge) sent
    double answered = -1;  // the search's reply (a challenge: when it reached the one challenged)
    double paired = -1;    // the MsgGameServer naming his seat
    int partner = 0;       // the other player of that match
    bool computer = false; // that player is the computer
    uint64_t match = 0;
    double started = -1;   // the start on his game link
    double ended = -1;     // told the match is gone or was not made (a notice, or his seat's link closed)
};

void SleepUntil(double at)
{
    const double left = at - Now();
    if (left > 0) usleep((useconds_t)(left * 1e6));
}

// One line on standard error of what came of an ask, its times counted from
// from: who asked, with whom he was paired, and more at the end.
void PrintAsk(const std::string& who, const Ask& a, double from, const std::string& partner, const std::string& more)
{
    fprintf(stderr, "%s asked at %6.2f s:", who.c_str(), a.at - from);
    if (a.answered >= 0) {
        fprintf(stderr, " answered +%.3f", a.answered - a.at);
    } else {
        fprintf(stderr, " not answered");
    }
    if (a.paired >= 0) fprintf(stderr, ", paired +%.3f with %s", a.paired - a.at, partner.c_str());
    if (a.started >= 0) {
        fprintf(stderr, ", started +%.3f", a.started - a.at);
    } else if (a.ended >= 0) {
        fprintf(stderr, ", %s +%.3f", a.paired >= 0 ? "gone before it started" : "told not made", a.ended - a.at);
    }
    fprintf(stderr, "%s\n", more.c_str());
}

// Drops what waits in the link's backlog.
void Drain(VorlTestClient& c)
{
    VorlTestClient::Bytes m;
    for (int number : {2, 6, 8, 10, 12, 20, 39, 40, 45, 58, 72, 75, 80, 85})
        while (c.Expect(number, m, 0)) {
        }
}

// The rest of an honest player's ask once it is sent (a.at set): told his
// seat, he waits delay, opens it and joins; once the match starts he leaves.
// Returns when it started and was left, when he is told it is gone or was
// not made, or at end (which another thread may bring forward).
void PlaySeat(VorlTestClient& lobby, double delay, const std::atomic<double>& end, Ask& a)
{
    VorlTestClient::Bytes m;
    VorlTestSide side;
    side.lobby = &lobby;
    side.game.source = lobby.source;
    while (a.paired < 0) {
        if (Now() >= end) return;
        const int n = lobby.Peek({8, 12, 45}, std::min(0.25, end - Now()));
        if (n < 0 && !lobby.IsConnected()) return;
        if (n == 8) {
            lobby.Expect(8, m, 0);
            if (a.answered < 0) a.answered = Now();
            // Refused while a match of his is not over: its end is told, then he asks again.
        } else if (n == 45) {
            lobby.Expect(45, m, 0);
            a.ended = Now();
            return;
        } else if (n == 12) {
            if (!side.AwaitGameServer(0)) {
                lobby.Expect(12, m, 0);
                continue;
            }
            a.paired = Now();
            a.match = side.match;
            for (size_t i = 0; i < side.players.size(); ++i) {
                if (side.players[i] == lobby.playerId) continue;
                a.partner = side.players[i];
                a.computer = side.names[i] == "Computer";
            }
        }
    }
    // He opens his seat after delay, unless told before that the match is gone.
    if (lobby.Peek({45}, std::max(0.0, a.paired + delay - Now())) == 45) {
        lobby.Expect(45, m, 0);
        a.ended = Now();
        return;
    }
    side.Join();
    double closed = -1;
    for (const double limit = Now() + 30.0; Now() < limit;) {
        if (side.game.IsConnected() && side.game.Peek({12}, 0.02) == 12) {
            if (side.AwaitStart(0)) {
                a.started = Now();
                side.game.SendLeave(side.match, 0);
                side.game.ClosedByServer(5.0);
                return;
            }
            side.game.Expect(12, m, 0);
        }
        if (!side.game.IsConnected() && closed < 0) closed = Now();
        if (lobby.Peek({45}, closed < 0 ? 0 : 0.02) == 45) {
            lobby.Expect(45, m, 0);
            a.ended = Now();
            return;
        }
        // His seat's link was closed: the match is gone (an abandoned one
        // closes a joined link and tells nothing more), or his link was
        // refused and its end will be told when he asks again.
        if (closed >= 0 && Now() - closed > 1.0) {
            a.ended = closed;
            return;
        }
    }
    a.ended = Now();
}

// One quick-match search of an honest player, played out as PlaySeat does.
Ask AskAndPlay(VorlTestClient& lobby, double delay, const std::atomic<double>& end)
{
    Ask a;
    a.at = Now();
    if (lobby.SendFindOpponent(0)) PlaySeat(lobby, delay, end, a);
    Drain(lobby);
    return a;
}

// The search and the logout go in one segment: the server reads them at once.
bool SearchAndLogout(VorlTestClient& c)
{
    const int on = 1, off = 0;
    const int fd = c.GetDescriptor();
    setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    const bool sent = c.SendFindOpponent(0) && c.SendLogout();
    setsockopt(fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
    return sent;
}

// One address with two accounts: each search of theirs goes with a logout
// in one write, so that a match made with an honest player is left before
// he can join; at the server's default settings, 60 s. The honest player H
// asks again as soon as he is told, joins at once and leaves once started;
// his partner is the computer (with the argument 1, also a second honest
// player P who does the same). An ask's figures, from what H sees:
// answered, from his search to its reply; paired, to the MsgGameServer
// naming his seat; held, to when the server took it, seen as the later of
// the reply and, for a match with the computer, the pairing less the
// computer's 5 s (which it waits for from the taking; a match with an
// attacker or with P also waits for their search, so it bounds nothing).
void BM_TwoAccountAttack(benchmark::State& state)
{
    const bool second = state.range(0) != 0;
    const double seconds = 60.0, pace = 0.55;  // 109 logins a minute: the address's 120 allow them
    VorlTestServer server(Folder("-attack"));
    Links players, attackers;
    if (!StartWithPlayers(state, server, {}, 4, {0, 3}, players)) return;
    VorlTestClient* h = players[0].get();
    VorlTestClient* p = players[1].get();
    for (int k = 1; k <= 2; ++k) attackers.push_back(Enter(server.GetLobbyPort(), "127.20.0.1", k));
    if (!attackers[0] || !attackers[1]) {
        state.SkipWithError("the attackers did not log in");
        return;
    }
    std::vector<Ask> asks, partnerAsks;
    double cleanPlay = -1, afterPlay = -1, attackEnd = 0;
    long attacks = 0, attackerLoginsRefused = 0;
    for (auto _ : state) {
        // One match before the attack (with the computer), for the time he waits to play without it.
        const std::atomic<double> before(Now() + 30.0);
        while (Now() < before) {
            const Ask a = AskAndPlay(*h, 0, before);
            if (a.started >= 0) {
                cleanPlay = a.started - a.at;
                break;
            }
        }
        const double t0 = Now();
        attackEnd = t0 + seconds;
        std::thread attack([&] {
            bool in[2] = {true, true};
            for (int turn = 0; Now() < attackEnd; ++turn) {
                SleepUntil(t0 + turn * pace);
                VorlTestClient& a = *attackers[turn % 2];
                if (in[turn % 2] && SearchAndLogout(a)) ++attacks;
                // Logged in again for its next turn.
                in[turn % 2] = a.Login(Name(1 + turn % 2), "pw-" + Name(1 + turn % 2), 5.0) > 0;
                attackerLoginsRefused += !in[turn % 2];
                Drain(a);
            }
        });
        // H asks until he has started a match after the attack, for at most a minute after it.
        std::atomic<double> end(attackEnd + 60.0);
        std::thread partner([&] {
            while (second && Now() < end) partnerAsks.push_back(AskAndPlay(*p, 0, end));
        });
        while (Now() < end) {
            asks.push_back(AskAndPlay(*h, 0, end));
            const Ask& a = asks.back();
            if (a.started >= attackEnd) {
                afterPlay = a.started - attackEnd;
                break;
            }
        }
        end = Now();
        partner.join();
        attack.join();
    }
    int during = 0, started = 0, byAttacker = 0, byComputer = 0, byPartner = 0, unanswered = 0;
    double answeredSum = 0, answeredMost = 0, heldSum = 0, heldMost = 0, attackerPairedMost = 0;
    std::vector<double> held;
    for (const Ask& a : asks) {
        if (a.at >= attackEnd) break;
        ++during;
        if (a.answered >= 0) {
            answeredSum += a.answered - a.at;
            answeredMost = std::max(answeredMost, a.answered - a.at);
        } else {
            ++unanswered;
        }
        // Without a reply: held until what came of the ask.
        const double last = a.ended >= 0 ? a.ended : a.started >= 0 ? a.started : attackEnd;
        double taken = (a.answered >= 0 ? a.answered : last) - a.at;
        const bool byAnAttacker = a.partner == attackers[0]->playerId || a.partner == attackers[1]->playerId;
        if (a.paired >= 0 && a.computer) {
            taken = std::max(taken, a.paired - a.at - COMPUTER_WAIT);
            ++byComputer;
        } else if (a.paired >= 0 && byAnAttacker) {
            attackerPairedMost = std::max(attackerPairedMost, a.paired - a.at);
            ++byAttacker;
        } else if (a.paired >= 0) {
            ++byPartner;
        }
        char more[32];
        snprintf(more, sizeof more, "; held %.3f s", taken);
        PrintAsk("H", a, asks.front().at, a.computer ? "the computer" : byAnAttacker ? "an attacker" : "P", more);
        held.push_back(taken);
        // Within the attack's time.
        heldSum += std::max(0.0, std::min(a.at + taken, attackEnd) - a.at);
        heldMost = std::max(heldMost, taken);
        started += a.started >= 0 && a.started < attackEnd;
    }
    int partnerStarted = 0;
    for (const Ask& a : partnerAsks) partnerStarted += a.started >= 0 && a.started < attackEnd;
    state.counters["h_asks"] = during;
    state.counters["h_unanswered"] = unanswered;
    state.counters["h_answered_s_max"] = answeredMost;
    state.counters["h_answered_s_sum"] = answeredSum;
    state.counters["h_held_s_max"] = heldMost;
    state.counters["h_held_s_median"] = Median(held);
    state.counters["h_held_s_sum"] = heldSum;
    state.counters["h_paired_attacker"] = byAttacker;
    state.counters["h_paired_attacker_s_max"] = attackerPairedMost;
    state.counters["h_paired_computer"] = byComputer;
    state.counters["h_paired_p"] = byPartner;
    state.counters["h_started"] = started;
    state.counters["p_started"] = partnerStarted;
    state.counters["h_play_s_before"] = cleanPlay;
    state.counters["h_play_s_after"] = afterPlay;
    state.counters["attacks"] = (double)attacks;
    state.counters["attacker_logins_refused"] = (double)attackerLoginsRefused;
    const std::string log = server.ReadLog();
    state.counters["abandoned_logged"] = VorlTestCountLines(log, {"abandoned"});
}
BENCHMARK(BM_TwoAccountAttack)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Accounts of one address that search and never open their seats, staying
// logged in, beside an honest player H, 60 s at the server's default
// settings. With the first argument 0, two accounts that search again as
// soon as they are told their match is gone; with 1, a fresh account for
// every search (at most one new every 3 s: the 20 a minute an address may
// register), the one before logging out once told. H asks again as soon as
// he is told, joins at once and leaves once started; his partner is the
// computer (the second argument 0) or also a second honest player P (1).
// Measured: H's asks, the matches he starts, those made with a no-show and
// how long each held him (from the naming of his seat to the end he saw).
void BM_NoShowAttack(benchmark::State& state)
{
    const bool fresh = state.range(0) != 0, second = state.range(1) != 0;
    const double seconds = 60.0, freshPace = 3.0, told = 30.0;
    const int FRESH = 40;  // accounts 4 on
    VorlTestServer server(Folder("-noshow"));
    Links players;
    if (!StartWithPlayers(state, server, {}, 4 + FRESH, {0, 3}, players)) return;
    VorlTestClient* h = players[0].get();
    VorlTestClient* p = players[1].get();
    const int port = server.GetLobbyPort();
    const std::string address = "127.21.0.1";
    std::mutex lock;
    std::set<int> noShows;  // their players' ids
    std::atomic<long> searches(0), accountsUsed(0), loginsRefused(0);
    std::vector<Ask> asks;
    double attackEnd = 0;
    for (auto _ : state) {
        const double t0 = Now();
        attackEnd = t0 + seconds;
        std::atomic<int> nextFresh(4);
        double nextLogin = t0;  // under lock
        // One no-show: searches, never opens the seat it is named, and
        // searches again once told its match is gone (or after told
        // seconds without word).
        auto noShow = [&](int slot) {
            std::unique_ptr<VorlTestClient> c;
            while (Now() < attackEnd) {
                if (!c) {
                    int account = 1 + slot;
                    if (fresh) {
                        double at;
                        {
                            std::lock_guard<std::mutex> hold(lock);
                            at = std::max(nextLogin, Now());
                            nextLogin = at + freshPace;
                        }
                        SleepUntil(at);
                        account = nextFresh++;
                        if (account >= 4 + FRESH || Now() >= attackEnd) return;
                    }
                    c = Enter(port, address, account);
                    if (!c) {
                        ++loginsRefused;
                        usleep(500000);
                        continue;
                    }
                    ++accountsUsed;
                    std::lock_guard<std::mutex> hold(lock);
                    noShows.insert(c->playerId);
                }
                if (!c->SendFindOpponent(0)) {
                    c.reset();
                    continue;
                }
                ++searches;
                VorlTestClient::Bytes m;
                for (const double until = Now() + told; Now() < until && Now() < attackEnd;) {
                    if (c->Peek({45}, std::min(0.25, attackEnd - Now())) == 45) break;
                    if (!c->IsConnected()) break;
                    while (c->Expect(8, m, 0) || c->Expect(12, m, 0)) {
                    }
                }
                Drain(*c);
                if (fresh || !c->IsConnected()) c.reset();  // a fresh one logs out
            }
        };
        std::thread attackers[2] = {std::thread(noShow, 0), std::thread(noShow, 1)};
        const std::atomic<double> end(attackEnd);
        std::thread partner([&] {
            while (second && Now() < end) AskAndPlay(*p, 0, end);
        });
        while (Now() < end) asks.push_back(AskAndPlay(*h, 0, end));
        partner.join();
        for (std::thread& t : attackers) t.join();
    }
    int started = 0, byNoShow = 0, byComputer = 0, byPartner = 0, unanswered = 0;
    double noShowSum = 0, noShowMost = 0, answeredMost = 0;
    for (const Ask& a : asks) {
        bool noShow;
        {
            std::lock_guard<std::mutex> hold(lock);
            noShow = a.paired >= 0 && noShows.count(a.partner);
        }
        char more[48] = "";
        if (noShow) {
            const double held = (a.ended >= 0 ? a.ended : attackEnd) - a.paired;
            noShowSum += held;
            noShowMost = std::max(noShowMost, held);
            ++byNoShow;
            snprintf(more, sizeof more, "; held by a no-show %.3f s", held);
        } else if (a.paired >= 0 && a.computer) {
            ++byComputer;
        } else if (a.paired >= 0) {
            ++byPartner;
        }
        if (a.answered >= 0) {
            answeredMost = std::max(answeredMost, a.answered - a.at);
        } else {
            ++unanswered;
        }
        started += a.started >= 0 && a.started < attackEnd;
        PrintAsk("H", a, asks[0].at, noShow ? "a no-show" : a.computer ? "the computer" : "P", more);
    }
    state.counters["h_asks"] = (double)asks.size();
    state.counters["h_unanswered"] = unanswered;
    state.counters["h_answered_s_max"] = answeredMost;
    state.counters["h_started"] = started;
    state.counters["h_paired_noshow"] = byNoShow;
    state.counters["h_paired_computer"] = byComputer;
    state.counters["h_paired_p"] = byPartner;
    state.counters["h_noshow_held_s_sum"] = noShowSum;
    state.counters["h_noshow_held_s_max"] = noShowMost;
    state.counters["noshow_searches"] = (double)searches;
    state.counters["noshow_accounts"] = (double)accountsUsed;
    state.counters["noshow_logins_refused"] = (double)loginsRefused;
    const std::string log = server.ReadLog();
    state.counters["abandoned_logged"] = VorlTestCountLines(log, {"abandoned"});
}
BENCHMARK(BM_NoShowAttack)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

// Matches of honest players, by what they saw of each (ids told, started).
// Each ask is printed (PrintAsk) with times from the tally's start.
struct Tally {
    std::mutex lock;
    std::set<uint64_t> made, started;
    int notMade = 0, asks = 0;
    double from = Now();
    void Add(const std::string& who, const Ask& a)
    {
        std::lock_guard<std::mutex> hold(lock);
        PrintAsk(who, a, from, "the other", "");
        ++asks;
        if (a.match) made.insert(a.match);
        if (a.started >= 0) started.insert(a.match);
        notMade += !a.match && a.ended >= 0;
    }
};

// A link from address that says nothing, from start every 50 ms until end,
// closed 5 ms after it opened; with jitter each gap is drawn from 45 to
// 55 ms instead (the same draws every run). Counts those the server closed
// first.
void OpenBareLinks(int port, const std::string& address, double start, double end, bool jitter, int& opened,
                   int& closedByServer)
{
    std::mt19937 draws(7);
    std::uniform_real_distribution<double> gap(0.045, 0.055);
    for (double at = start; at < end; at += jitter ? gap(draws) : 0.05) {
        SleepUntil(at);
        VorlTestClient c;
        c.source = address;
        if (!c.Connect(port)) continue;
        ++opened;
        closedByServer += c.ClosedByServer(0.005);
    }
}

// Fills the server with logged-in accounts from first on, up to perAddress
// to an address of 127.11.0.0/16 (fewer where the address's share is full:
// a refused link moves on to the next address) until it holds links; false
// when an account cannot get in anywhere.
bool FillWithAccounts(int port, int first, int links, int perAddress, Links& crowd)
{
    int address = 0, onAddress = 0;
    for (int account = first; (int)crowd.size() < links;) {
        std::unique_ptr<VorlTestClient> c;
        for (int tries = 0; !c && tries < 4; ++tries) {
            if (onAddress >= perAddress || tries > 0) {
                ++address;
                onAddress = 0;
            }
            c = Enter(port, Address(11, address, 1), account);
        }
        if (!c) return false;
        crowd.push_back(std::move(c));
        ++onAddress;
        ++account;
    }
    return true;
}

// A server of slots (the first argument) full but for two slots of logged-in
// players, perAddress (the second) to an address or fewer; an address opens
// a bare link every 50 ms and closes it 5 ms later; two honest players make
// quick matches for 45 s, each opening his seat so many milliseconds (the
// third and fourth) after he is told it. The links start 25 ms after the
// players' first asks; with the fifth argument 1 their gaps are drawn from
// 45 to 55 ms. (On a fixed 50 ms clock, a pair held back a whole number of
// seconds after a refusal the links caused asks again when a link is there
// again.)
void BM_BareLinksOnAFullServer(benchmark::State& state)
{
    const int slots = (int)state.range(0), perAddress = (int)state.range(1);
    const double delays[2] = {state.range(2) / 1000.0, state.range(3) / 1000.0};
    const bool jitter = state.range(4) != 0;
    const double seconds = 45.0;
    MoreDescriptors();
    VorlTestServer server(Folder("-bare"));
    std::vector<std::string> options = LOGINS;
    // Its crowd's links are silent from their login to the end, which may be past the default two minutes.
    for (const std::string& o : {std::string("--no-computer"), std::string("--idle-timeout"), std::string("600"),
                                 std::string("--max-connections"), std::to_string(slots)})
        options.push_back(o);
    Links players;
    if (!StartWithPlayers(state, server, options, slots, {0, 1}, players)) return;
    const int port = server.GetLobbyPort();
    Links crowd;
    const double t0 = Now();
    if (!FillWithAccounts(port, 2, slots - 4, perAddress, crowd)) {
        state.SkipWithError("the server could not be filled with accounts");
        return;
    }
    const double filled = Now() - t0;
    int addresses = 0;
    for (size_t i = 0; i < crowd.size(); ++i) addresses += i == 0 || crowd[i]->source != crowd[i - 1]->source;
    Tally tally;
    int bare = 0, bareClosed = 0;
    for (auto _ : state) {
        tally.from = Now();
        const std::atomic<double> end(Now() + seconds);
        const double start = Now() + 0.025;
        std::thread links([&] { OpenBareLinks(port, "127.30.0.1", start, end, jitter, bare, bareClosed); });
        std::vector<std::thread> honest;
        for (int i = 0; i < 2; ++i)
            honest.emplace_back([&, i] {
                while (Now() < end) tally.Add(i ? "Y" : "X", AskAndPlay(*players[i], delays[i], end));
            });
        for (std::thread& t : honest) t.join();
        links.join();
    }
    state.counters["slots"] = slots;
    state.counters["accounts"] = (double)crowd.size();
    state.counters["addresses"] = addresses;
    state.counters["fill_s"] = filled;
    state.counters["asks"] = tally.asks;
    state.counters["made"] = (double)tally.made.size();
    state.counters["started"] = (double)tally.started.size();
    state.counters["called_off"] = (double)(tally.made.size() - tally.started.size());
    state.counters["not_made"] = tally.notMade;
    state.counters["bare_links"] = bare;
    state.counters["bare_closed_by_server"] = bareClosed;
    const std::string log = server.ReadLog();
    state.counters["abandoned_logged"] = VorlTestCountLines(log, {"abandoned"});
    state.counters["no_slot_logged"] = VorlTestCountLines(log, {"no slot for a seat"});
}
BENCHMARK(BM_BareLinksOnAFullServer)
    ->ArgsProduct({{40}, {12}, {300}, {300}, {0, 1}})
    ->ArgsProduct({{40}, {12}, {0}, {500}, {0, 1}})
    ->ArgsProduct({{4096}, {256}, {300}, {300}, {0, 1}})
    ->ArgsProduct({{4096}, {256}, {0}, {500}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A 4-slot server with two players logged in: a challenge's match takes the
// last two free slots, a newcomer says hello right after, and the players
// open their seats 0.3 s after they are told them; five times, the
// newcomer leaving after each.
void BM_NewcomerBesideAChallengesSeats(benchmark::State& state)
{
    const int rounds = 5;
    const double delay = 0.3;
    VorlTestServer server(Folder("-challenge"));
    std::vector<std::string> options = {"--no-computer", "--max-connections", "4"};
    Links players;
    if (!StartWithPlayers(state, server, options, 2, {0, 1}, players)) return;
    const int port = server.GetLobbyPort();
    VorlTestClient* x = players[0].get();
    VorlTestClient* y = players[1].get();
    Tally tally;
    int tried = 0, newcomersIn = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            VorlTestClient::Bytes m;
            Ask a[2];
            a[0].at = a[1].at = Now();
            ++tried;
            // A challenge held back after a refusal is taken within 16 s; it
            // counts as answered when it reaches the one challenged.
            if (!x->SendChallenge(y->playerId) || !y->Expect(39, m, 20.0) || !y->SendChallengeAnswer(1, x->playerId))
                continue;
            a[0].answered = a[1].answered = Now();
            const bool made = x->Peek({12, 45}, 20.0) == 12 && y->Peek({12, 45}, 20.0) == 12;
            VorlTestClient newcomer;
            newcomer.source = "127.10.0.1";
            if (made && newcomer.Connect(port) && newcomer.Hello() && !newcomer.ClosedByServer(0.2)) ++newcomersIn;
            const std::atomic<double> end(Now() + 30.0);
            std::thread other([&] { PlaySeat(*y, delay, end, a[1]); });
            PlaySeat(*x, delay, end, a[0]);
            other.join();
            for (int i = 0; i < 2; ++i) tally.Add(i ? "Y" : "X", a[i]);
            Drain(*x);
            Drain(*y);
        }
    }
    state.counters["tried"] = tried;
    state.counters["made"] = (double)tally.made.size();
    state.counters["started"] = (double)tally.started.size();
    state.counters["called_off"] = (double)(tally.made.size() - tally.started.size());
    state.counters["newcomers_in"] = newcomersIn;
    const std::string log = server.ReadLog();
    state.counters["abandoned_logged"] = VorlTestCountLines(log, {"abandoned"});
    state.counters["slot_given_logged"] = VorlTestCountLines(log, {"slot given"});
}
BENCHMARK(BM_NewcomerBesideAChallengesSeats)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
