/*
 * Turns each callback of a network session into one line of text and appends it to a single list,
 * so a test can check what was reported and in which order across all observer kinds. The
 * callbacks format their arguments at once, numbers in decimal, strings through Narrow and raw
 * data as hex, and pass the line to Log. Nothing here empties the list, so a test clears it
 * between phases. Tests match whole lines such as "lobby 5", which makes the wording and spacing
 * part of the contract.
 */
#ifndef TARROW_TESTS_NET_SESSIONLOG_H
#define TARROW_TESTS_NET_SESSIONLOG_H

// An observer of every kind of a network session that logs each call it
// gets as a line of text.

#include <string>
#include <vector>

#include "net/VorlHistoryEntry.h"
#include "net/VorlNetworkSession.h"

#include "VorlTestBytes.h"

struct CSessionLog : CVorlNetworkSession::StatusObserver,
                     CVorlNetworkSession::LobbyObserver,
                     CVorlNetworkSession::GameObserver,
                     CVorlNetworkSession::AdvertisementObserver,
                     CVorlNetworkSession::LoginObserver {
    typedef CVorlNetworkSession S;
    void Log(const std::string& s) { calls.push_back(s); }
    static std::string N(int v) { return std::to_string(v); }

    void OnLobbyStatus(S*, int state) override { Log("lobby " + N(state)); }
    void OnGameStatus(S*, int state) override { Log("game " + N(state)); }
    void OnServerNotice(S*, int code, int toast, const CTarrowString& t) override
    {
        Log("notice " + N(code) + " " + N(toast) + " " + Narrow(t));
    }
    void OnFindOpponentReply(S*, int v, int g, int s) override { Log("find " + N(v) + " " + N(g) + " " + N(s)); }
    void OnCancelFindReply(S*) override { Log("cancelled"); }
    void OnRelation(S*, int p, int k, int v, const CTarrowString& t, const CTarrowString& n) override
    {
        // The bar keeps the two texts apart even when one is empty or holds spaces: 9, 1, 0, ""
        // and "Bob" give "relation 9 1 0 |Bob".
        Log("relation " + N(p) + " " + N(k) + " " + N(v) + " " + Narrow(t) + "|" + Narrow(n));
    }
    void OnHistoryEntry(S*, int i, const CVorlHistoryEntry* e) override
    {
        // Reads the entry during the call and keeps no pointer to it; e must not be null.
        Log("history " + N(i) + " " + Narrow(e->opponent));
    }
    void OnChallengeReceived(S*, int id, const CTarrowString& n, const CTarrowString&) override
    {
        Log("challenge " + N(id) + " " + Narrow(n));
    }
    void OnChallengeAnswer(S*, int p, const CTarrowString& n, const CTarrowString&, int o) override
    {
        Log("answer " + N(p) + " " + Narrow(n) + " " + N(o));
    }
    void OnGameData(S*, const void* b, int n) override
    {
        // The length comes from n, so zero bytes inside the data are kept.
        Log("data " + ToHex(Bytes((const uint8_t*)b, (const uint8_t*)b + n)));
    }
    void OnGameReady(S*, int own, int flag) override { Log("ready " + N(own) + " " + N(flag)); }
    void OnPlayerLeft(S*, int p) override { Log("left " + N(p)); }
    // size, time and delay are references an observer could change; this one just reads them. Of
    // the array it logs the count, not the values.
    void OnAdvert(S*, const CTarrowString& t, const CTarrowString& l, int& size, const void*, int& time, int& delay,
                  CTarrowArray<int>& d, const CTarrowString&) override
    {
        Log("advert " + Narrow(t) + " " + Narrow(l) + " " + N(size) + " " + N(time) + " " + N(delay) + " " +
            N(d.count));
    }
    void OnUpdateRequired(S*, const CTarrowString& t) override { Log("update " + Narrow(t)); }
    void OnLoginFailed(S*, const CTarrowString& m) override { Log("failed " + Narrow(m)); }
    void OnSalt(S*, const CTarrowString& s) override { Log("salt " + Narrow(s)); }
    void OnLoggedIn(S*, int id, const CTarrowString& n, const CTarrowString& t, const CTarrowString&,
                    const CTarrowString&, int) override
    {
        Log("loggedIn " + N(id) + " " + Narrow(n) + " " + Narrow(t));
    }
    void OnEmailChecked(S*, int c, const CTarrowString& s) override { Log("email " + N(c) + " " + Narrow(s)); }
    void OnRegistered(S*, int c, const CTarrowString& t) override { Log("registered " + N(c) + " " + Narrow(t)); }

    std::vector<std::string> calls;
};

#endif
