/*
 * Plays one side of a two-player match over two links: the match is found on the lobby link and
 * played on a separate game link. AwaitGameServer fills the match id, player list and port that
 * Join needs, and AwaitStart then checks the id and overwrites the player list. ReportAndLeave
 * lines its places up with that list, so the steps have to run in this order. The caller keeps
 * wins and losses up to date.
 */
#include "VorlTestMatch.h"

#include <stdlib.h>

#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "net/VorlMessages.h"

namespace {

// The outputs are overwritten even when decoding fails, so a caller must test the result before
// using them.
bool ReadGameServer(const VorlTestClient::Bytes& m, uint64_t& match, std::vector<int>& players,
                    std::vector<std::string>& names, std::string& address)
{
    CVorlGameServerInfo info;
    const int r = VorlCodec::DecodeGameServer(m.data(), (int)m.size(), info);
    match = info.gameId;
    players.clear();
    names.clear();
    for (int i = 0; i < info.players.count; ++i) {
        const CVorlPlayerEntry* e = static_cast<const CVorlPlayerEntry*>(info.players.items[i]);
        players.push_back(e->id);
        std::string n;
        for (int k = 0; k < e->name.GetLength(); ++k) n += (char)e->name.GetBuffer()[k];
        names.push_back(n);
    }
    address.clear();
    for (int k = 0; k < info.address.GetLength(); ++k) address += (char)info.address.GetBuffer()[k];
    VorlDeleteRecords<CVorlPlayerEntry>(info.players);
    return r == 1;
}

}  // namespace

int VorlTestPlayRound(int own, int other)
{
    if (own == other) return 0;
    // A 0 loses to any other value. Otherwise 2 beats 1, 3 beats 2 and 1 beats 3, so own 3 against
    // other 2 falls through to 1.
    if (own == 0) return -1;
    if ((own == 1 && other == 2) || (own == 2 && other == 3) || (own == 3 && other == 1)) return -1;
    return 1;
}

bool VorlTestSide::AwaitGameServer(double timeout)
{
    VorlTestClient::Bytes m;
    std::string address;
    if (!lobby->Expect(12, m, timeout) || !ReadGameServer(m, match, players, names, address) || players.size() != 2)
        return false;
    const size_t colon = address.rfind(':');
    seatPort = colon == std::string::npos ? 0 : atoi(address.c_str() + colon + 1);
    return seatPort > 0;
}

bool VorlTestSide::Join()
{
    return game.Connect(seatPort) && game.SendJoin(match, 2, lobby->playerId);
}

bool VorlTestSide::AwaitStart(double timeout)
{
    VorlTestClient::Bytes m;
    uint64_t id = 0;
    std::string address;
    if (!game.Expect(12, m, timeout) || !ReadGameServer(m, id, players, names, address)) return false;
    return id == match && players.size() == 2;
}

int VorlTestSide::OpponentMove(double timeout)
{
    VorlTestClient::Bytes m;
    if (!game.Expect(13, m, timeout)) return -1;
    uint8_t data[2048];
    int copied = 0;
    if (VorlCodec::DecodeGameData(m.data(), (int)m.size(), data, sizeof data, copied) != 1 || copied != 2 || data[0] != 1)
        return -1;
    return data[1];
}

bool VorlTestSide::ReportAndLeave()
{
    const bool first = players[0] == lobby->playerId;
    const bool won = wins > losses;
    // Places run parallel to players. With players {7, 9}, own id 9 and more wins than losses,
    // first is false and won is true, giving {2, 1}: place 1 for player 9.
    std::vector<int> places = won == first ? std::vector<int>{1, 2} : std::vector<int>{2, 1};
    if (wins == losses) places = {1, 1};
    return game.SendResult(match, players, places) && game.SendLeave(match, 0);
}
