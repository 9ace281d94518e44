// Message codec throughput on a lobby exchange: a player query and its reply
// of ten player records, as the lobby's player list pages through them.
#include <benchmark/benchmark.h>

#include "core/TarrowString.h"
#include "net/VorlElementWriter.h"
#include "net/VorlMessages.h"

#include <vector>

namespace {

// The reply writer, the sample players and the decoder's slot arrays all take their count from
// this. The queries ask for a page of 10 through a literal of their own, so a change here has to
// be matched there.
const int kRecords = 10;

struct Player {
    CTarrowString name, location, comment;
};

// Builds the records once per benchmark, outside the timed loop, with names running from
// Player_1000 to Player_1009. The comment text holds one character outside ASCII, so the string
// fields are not pure ASCII.
std::vector<Player> Players()
{
    std::vector<Player> players(kRecords);
    for (int i = 0; i < kRecords; i++) {
        CTarrowString n;
        n.Format(L"Player_%d", 1000 + i);
        players[i].name = n;
        players[i].location = CTarrowString(L"Helsinki, Finland");
        players[i].comment = CTarrowString(L"Best of three, no rematches. Caf\u00e9 league champion 2010.");
    }
    return players;
}

// The reply as the lobby server writes it.
int WriteReply(uint8_t* out, int capacity, const std::vector<Player>& players, int offset)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_PLAYER_QUERY_REPLY, [&](CVorlElementWriter& w) {
        w.IntegerField(0, 2483);
        w.IntegerField(1, offset);
        w.IntegerField(2, 0);
        w.Constructed(0xA3, [&](CVorlElementWriter& list) {
            for (int i = 0; i < kRecords; i++) {
                list.Constructed(0x30, [&](CVorlElementWriter& r) {
                    r.IntegerField(0, 50000 + offset + i);
                    r.StringField(1, players[i].name);
                    r.StringField(2, CTarrowString());
                    r.StringField(3, CTarrowString());
                    r.StringField(4, players[i].location);
                    r.IntegerField(5, i & 0xF);
                    r.StringField(6, players[i].comment);
                    // A nested group inside each record, varying with i so that the ten records
                    // differ. With offset 20, field 1 runs from 21 to 30 and field 2 falls from
                    // 15000 to 14667.
                    r.Constructed(0xA7, [&](CVorlElementWriter& s) {
                        s.IntegerField(0, 1);
                        s.IntegerField(1, offset + i + 1);
                        s.IntegerField(2, 15000 - 37 * i);
                        s.IntegerField(3, 300 + i);
                        s.IntegerField(4, 20);
                        s.IntegerField(5, 150 - i);
                    });
                });
            }
        });
    });
}

void BM_EncodePlayerQuery(benchmark::State& state)
{
    uint8_t out[2048];
    const CTarrowString search(L"player");
    int offset = 0;
    for (auto _ : state) {
        const int size = VorlCodec::EncodePlayerQuery(out, sizeof(out), 0, offset, 10, search, 0, 0);
        benchmark::DoNotOptimize(size);
        // The encoded bytes are never read here, so the compiler is told that memory may be
        // observed and has to keep the stores.
        benchmark::ClobberMemory();
        // Each query carries a new offset, kept within 0 to 1023: 0, 10, up to 1020, then 1030 &
        // 1023 = 6.
        offset = (offset + 10) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EncodePlayerQueryReply(benchmark::State& state)
{
    const std::vector<Player> players = Players();
    std::vector<uint8_t> out(4096);
    int size = 0;
    for (auto _ : state) {
        size = WriteReply(out.data(), (int)out.size(), players, 20);
        benchmark::DoNotOptimize(size);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    // The input never changes, so the size from the last pass holds for all of them.
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["bytes/msg"] = size;
}

void BM_DecodePlayerQueryReply(benchmark::State& state)
{
    const std::vector<Player> players = Players();
    std::vector<uint8_t> out(4096);
    const int size = WriteReply(out.data(), (int)out.size(), players, 20);
    out.resize(size);
    for (auto _ : state) {
        int total = 0, offset = 0, filter = 0;
        // Cleared on each pass, so a slot the decoder leaves unfilled is null and its delete does
        // nothing. The records belong to this loop, and freeing them is part of the measured time.
        CVorlPlayerRecord* slots[kRecords] = {};
        const int result = VorlCodec::DecodePlayerQueryReply(out.data(), size, total, offset, filter, slots, kRecords);
        benchmark::DoNotOptimize(result);
        for (CVorlPlayerRecord* r : slots) delete r;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * size);
}

// One page of the player list: the query out, the reply framed and decoded.
void BM_LobbyPageExchange(benchmark::State& state)
{
    const std::vector<Player> players = Players();
    std::vector<uint8_t> reply(4096);
    const int replySize = WriteReply(reply.data(), (int)reply.size(), players, 20);
    uint8_t query[2048];
    const CTarrowString search(L"");
    for (auto _ : state) {
        const int sent = VorlCodec::EncodePlayerQuery(query, sizeof(query), 0, 20, 10, search, 0, 0);
        benchmark::DoNotOptimize(sent);
        // The decoder is given the length found by framing, not replySize, so the framing step
        // feeds the decode as well as being timed. The reply itself was encoded before the loop.
        const int size = VorlElement::GetElementSize(reply.data(), replySize);
        int total = 0, offset = 0, filter = 0;
        CVorlPlayerRecord* slots[kRecords] = {};
        const int result = VorlCodec::DecodePlayerQueryReply(reply.data(), size, total, offset, filter, slots, kRecords);
        benchmark::DoNotOptimize(result);
        for (CVorlPlayerRecord* r : slots) delete r;
    }
    // Two messages a pass, one encoded and one decoded, so the rate counts messages and not
    // exchanges.
    state.SetItemsProcessed(state.iterations() * 2);
}

}  // namespace

BENCHMARK(BM_EncodePlayerQuery);
BENCHMARK(BM_EncodePlayerQueryReply);
BENCHMARK(BM_DecodePlayerQueryReply);
BENCHMARK(BM_LobbyPageExchange);

BENCHMARK_MAIN();
