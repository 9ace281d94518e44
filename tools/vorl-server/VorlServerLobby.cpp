/*
 * Serves the requests of lobby links: login, registration, player lists, searches, challenges and
 * relations. HandleLobby admits a request by the state of its link (hello, then player) and passes
 * it to its handler, which answers through Reply or tells another player through Notify. Password
 * hashes run off the loop, and their finish looks accounts up again by id. Searches and accepted
 * challenges both end in AskMatch, which makes a match, defers it until slots may be free, or
 * reports that it was not made. The maps online and matchOf say who is logged in and who is
 * playing.
 */
#include <algorithm>
#include <memory>

#include "VorlServer.h"
#include "VorlServerText.h"

using namespace VorlServerText;

namespace {

// Upper bound of one page of a player query: a request for 500 rows gets 50, and the client reads
// on by raising the offset.
const int MAX_QUERY_COUNT = 50;
const int MAX_HISTORY = 50;
const double SEARCH_TIME = 120.0;   // seconds a quick-match search waits at most

// Player-query filters.
const int FILTER_LOCAL = 0x1;
const int FILTER_RIVALS = 0x4;
// Two bits, of which either is enough: the filter is tested with a bitwise and, so 0x8 and 0x10
// both select by buddy state.
const int FILTER_BUDDIES = 0x18;
const int FILTER_OWN = 0x20;

// Candidates a player query may look at for one message of its link's budget.
const double CANDIDATES_PER_MESSAGE = 256;

// Messages of its link's budget that an ask which may tell another player of it costs.
const double ASK_COST = 10;
// Characters of a challenge's text that its target is sent.
const size_t CHALLENGE_TEXT = 255;

// Takes one off the address's count; the address goes at none.
void Uncount(std::map<uint32_t, int>& counts, uint32_t address)
{
    // Erasing at zero keeps an entry only for addresses with something pending. A count of 2
    // becomes 1 and stays, 1 is erased, and an address without an entry is left alone.
    auto it = counts.find(address);
    if (it != counts.end() && --it->second <= 0) counts.erase(it);
}

// The log's text for a registration the server's share had no turn for.
std::string ShareRefusal(int perMinute)
{
    return "registration: " + std::to_string(perMinute) + " accounts made on this server in a minute";
}

// Reads the digits right after the key, and atoi stops at the first character that is no digit:
// "standalone-id:12;x" gives 12. A missing key and a value that is no number both give 0.
int GameFromHello(const std::string& text)
{
    const std::string key = "standalone-id:";
    const size_t at = text.find(key);
    return at == std::string::npos ? 0 : atoi(text.c_str() + at + key.size());
}

}  // namespace

// The computer's player counts as online whenever it has an id, without needing a link in the
// online map.
bool CVorlServer::IsOnline(int player) const
{
    return (computerId && player == computerId) || online.count(player) != 0;
}

bool CVorlServer::IsBusy(int player) const
{
    return matchOf.count(player) != 0;
}

// The map holds link ids, not pointers, so the link is looked up afresh on each call. Callers must
// expect null, also for a player whom IsOnline reports as online, such as the computer.
CVorlServerConnection* CVorlServer::LobbyOf(int player)
{
    auto it = online.find(player);
    return it == online.end() ? nullptr : Find(it->second);
}

// Bit 0x1 is online and 0x2 is rival; the two bits under 0xC hold one buddy state: 0x4 buddies,
// 0x8 the viewer has asked, 0xC the player has asked the viewer. An online rival who has asked the
// viewer gives 0x1 + 0x2 + 0xC = 0xF.
int CVorlServer::RelationFlags(int viewer, int player) const
{
    int flags = IsOnline(player) ? 0x1 : 0;
    if (store.HasRelation(viewer, player, VSR_RIVAL)) flags |= 0x2;
    if (store.AreBuddies(viewer, player)) {
        flags |= 0x4;
    } else if (store.HasRelation(viewer, player, VSR_BUDDY_REQUEST)) {
        flags |= 0x8;
    } else if (store.HasRelation(player, viewer, VSR_BUDDY_REQUEST)) {
        flags |= 0xC;
    }
    return flags;
}

// An unknown id gives a default record, not an error. Viewer 0 means nobody in particular: the
// flags then carry the online bit alone and no relations.
CVorlServerPlayer CVorlServer::Describe(int player, int viewer) const
{
    CVorlServerPlayer p;
    const CVorlServerAccount* a = store.FindById(player);
    if (!a) return p;
    p.id = a->id;
    p.name = a->name;
    p.location = a->location;
    p.comment = a->comment;
    p.flags = viewer ? RelationFlags(viewer, player) : (IsOnline(player) ? 1 : 0);
    p.stats.wins = a->wins;
    p.stats.ties = a->ties;
    p.stats.losses = a->losses;
    p.stats.games = a->wins + a->ties + a->losses;
    p.stats.score = a->score;
    p.stats.rank = store.RankOf(a->id);
    return p;
}

void CVorlServer::HandleLobby(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    const int n = r.GetNumber();
    if (n == VSM_HELLO) {
        OnHello(c, r);
        return;
    }
    // Before the hello, a message of any other kind is only counted as bad, and gets no answer.
    if (!c.hello) {
        ++c.badMessages;
        return;
    }
    // These four are served without a login, so they must be handled before the test for a player
    // below.
    switch (n) {
    case VSM_SALT_REQUEST: OnSaltRequest(c, r); return;
    case VSM_LOGIN: OnLogin(c, r); return;
    case VSM_EMAIL_CHECK: OnEmailCheck(c, r); return;
    case VSM_REGISTER: OnRegister(c, r); return;
    default: break;
    }
    if (!c.player) {
        ++c.badMessages;
        return;
    }
    // A challenge, a buddy request and their answers and withdrawals tell another player.
    if (n == VSM_CHALLENGE || n == VSM_CHALLENGE_ANSWER || n == VSM_RELATION_REQUEST || n == VSM_RELATION_REPLY)
        c.budget -= ASK_COST - 1;
    switch (n) {
    case VSM_LOGOUT: Logout(c); return;
    case VSM_PLAYER_QUERY: OnPlayerQuery(c, r); return;
    case VSM_HISTORY_REQUEST: OnHistoryRequest(c, r); return;
    case VSM_FIND_OPPONENT: OnFindOpponent(c, r); return;
    case VSM_CANCEL_FIND:
        // The held search goes first; left in place it would be taken once its wait has passed and
        // start the search again after the player had cancelled it.
        DropHeldAsk(c.player, VSM_FIND_OPPONENT);
        OnCancelFind(c, r);
        return;
    case VSM_CHALLENGE: OnChallenge(c, r); return;
    case VSM_CHALLENGE_ANSWER: OnChallengeAnswer(c, r); return;
    case VSM_RELATION_REQUEST: OnRelationRequest(c, r); return;
    case VSM_RELATION_REPLY: OnRelationReply(c, r); return;
    default: return;  // image requests and game-link messages: nothing to serve
    }
}

void CVorlServer::OnHello(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    c.hello = true;
    // Stays 0 when the client names no game in its hello.
    c.clientGame = GameFromHello(r.Text(10));
    Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::HelloReply(out, "vorl-server", 0, "", options.releaseId); });
}

void CVorlServer::OnSaltRequest(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    // The computer's account is answered like an unknown name, with an empty salt, as OnLogin
    // refuses both alike.
    const CVorlServerAccount* a = store.FindByName(r.Text(0));
    const std::string salt = a && !a->computer ? a->salt : std::string();
    Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::SaltReply(out, salt); });
}

// A password check off the loop: copies of what it needs, and its results.
struct CVorlServer::PasswordCheck {
    // The work and the finish share this through one shared_ptr, so it outlives the request. The
    // strings are copies because the work runs on another thread and must not read the store.
    std::string verifierSalt, verifier, digest;
    int cost = 0;
    bool renew = false;     // also make a verifier of the current form when the digest fits
    // Stays false when the check was evicted before it ran, so it says something about the
    // password only together with the outcome VSH_DONE.
    bool ok = false;
    std::string renewed;    // that verifier (empty: none made)
};

// Answers a check that found no place in the queue or lost it. A login is told in words and
// counted as refused; a registration gets code -2. It does not let the link read on:
// BeginRegistration does that itself with Resume.
void CVorlServer::RefuseBusy(CVorlServerConnection& c, bool login)
{
    LogRefusal(REFUSE_CHECK_QUEUE, c.peerAddress, "password checks: the queue is full");
    if (!login) {
        Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::RegisterReply(out, -2, ""); });
        return;
    }
    ++c.refusedLogins;
    Reply(c, [&](std::vector<uint8_t>& out) {
        return VorlServerReply::LoginRefused(out, -1, "Too many logins at the moment. Please try again in a minute.");
    });
}

// Settles first what needs no hash, then queues the check and returns; the answer comes from
// FinishLogin or RefuseBusy. The address's limit is tested only for an account that would really
// cost a hash.
void CVorlServer::OnLogin(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    const CVorlServerAccount* a = store.FindByName(r.Text(0));
    // Every check costs a slow hash: an address gets a share of them.
    if (a && !a->computer && !UnderLimit(loginsFrom, c.peerAddress, options.loginsPerMinute)) {
        ++c.refusedLogins;
        LogRefusal(REFUSE_LOGINS, c.peerAddress, "login: " + std::to_string(options.loginsPerMinute) + " password checks in a minute");
        Reply(c, [&](std::vector<uint8_t>& out) {
            return VorlServerReply::LoginRefused(out, -1, "Too many logins from this address. Please try again in a minute.");
        });
        return;
    }
    if (!a || a->computer) {
        ++c.refusedLogins;
        Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::LoginRefused(out, -2, ""); });
        return;
    }
    // The hash runs off the loop; the link waits for it.
    std::shared_ptr<PasswordCheck> check(new PasswordCheck());
    check->verifierSalt = a->verifierSalt;
    check->verifier = a->verifier;
    check->digest = r.Text(1);
    check->cost = store.GetPasswordCost();
    check->renew = store.NeedsNewVerifier(*a);
    // The id is kept instead of the pointer, because the account is looked up again when the hash
    // is done.
    const int account = a->id;
    const uint32_t address = c.peerAddress;
    const bool queued = OffLoop(
        c,
        [check]() {
            check->ok = CVorlServerStore::Verify(check->verifierSalt, check->verifier, check->digest);
            if (check->ok && check->renew) check->renewed = CVorlServerStore::MakeVerifier(check->digest, check->cost);
        },
        [this, account, address, check](CVorlServerConnection* link, int outcome) {
            // The address's next checks wait behind those of addresses that do not fail.
            if (outcome == VSH_DONE && !check->ok) hasher.CountFailure(address);
            if (!link) return;  // gone: nobody to answer
            // An evicted check says nothing about the password, so the player hears that the
            // server is busy and not that his login is wrong.
            if (outcome == VSH_DONE) {
                FinishLogin(*link, account, *check);
            } else {
                RefuseBusy(*link, true);
            }
        });
    if (!queued) {
        RefuseBusy(c, true);
        return;
    }
    // Counted only once the check is queued: a login refused for a full queue does not use up the
    // address's share.
    loginsFrom.Add(c.peerAddress, Now());
}

// Runs on the loop when the hash is done. Time has passed since OnLogin, so the account, its
// verifier and who is online are all looked at afresh.
void CVorlServer::FinishLogin(CVorlServerConnection& c, int account, const PasswordCheck& check)
{
    const CVorlServerAccount* a = store.FindById(account);
    if (!a || !check.ok) {
        ++c.refusedLogins;
        Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::LoginRefused(out, -2, ""); });
        return;
    }
    // Asked a second time because another login to the same account may have renewed the verifier
    // while this hash ran. A failed renewal is only logged; the login goes on with the old
    // verifier.
    if (check.renew && store.NeedsNewVerifier(*a)) {
        if (store.SetVerifier(a->id, check.renewed)) {
            log.Line("player %s (%d): password verifier renewed", a->name.c_str(), a->id);
        } else {
            log.Line("player %s (%d): password verifier not renewed (store failure)", a->name.c_str(), a->id);
        }
    }
    // A repeated login to the same account on the same link first ends the old one. Without this
    // the next test would find the link's own entry and refuse it with -7.
    if (c.player == a->id) Logout(c);
    if (online.count(a->id)) {
        ++c.refusedLogins;
        Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::LoginRefused(out, -7, ""); });
        return;
    }
    // Another player on this link is logged out only after the -7 test, so a login refused there
    // leaves him as he was.
    if (c.player) Logout(c);
    c.token = RandomHex(16);
    // An empty token means that none could be made. The previous player is already logged out by
    // then, so the link is left without one.
    if (c.token.empty()) {
        Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::LoginRefused(out, -5, ""); });
        return;
    }
    // The link's player and the entry in online are set together, and Logout undoes both; IsOnline
    // and LobbyOf rely on the entry.
    c.player = c.lastPlayer = a->id;
    online[a->id] = c.id;
    UpdateRoom(c);
    Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::LoginReply(out, a->id, c.token, a->name); });
    SendWelcome(c);
}

void CVorlServer::SendWelcome(CVorlServerConnection& c)
{
    if (!options.notice.empty()) {
        Reply(c, [&](std::vector<uint8_t>& out) {
            return VorlServerReply::ServerNotice(out, 0, options.notice, options.noticeToast ? 1 : 0);
        });
    }
    if (!advertImage.empty()) SendAdvert(c);
}

void CVorlServer::SendAdvert(CVorlServerConnection& c)
{
    if (advertImage.empty()) return;
    const std::vector<int> frames = {1000};
    Reply(c, [&](std::vector<uint8_t>& out) {
        return VorlServerReply::Advert(out, options.advertText, options.advertLink, advertImage, 10, options.advertCloseDelay, frames);
    });
}

// The count takes in only players whose link was found, so it can be smaller than the number of
// entries in online.
void CVorlServer::Broadcast(const std::string& text, int toast)
{
    int sent = 0;
    for (auto& p : online)
        if (CVorlServerConnection* c = Find(p.second)) {
            Reply(*c, [&](std::vector<uint8_t>& out) { return VorlServerReply::ServerNotice(out, 0, text, toast); });
            ++sent;
        }
    log.Line("notice to %d players", sent);
}

// First step of a registration. The codes are 1 for an address that can be used, -3 for one that
// is not valid, -1 for one already taken and 0 when no salt could be made.
void CVorlServer::OnEmailCheck(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    const std::string& email = r.Text(0);
    int code = 1;
    if (!IsValidEmail(email)) {
        code = -3;
    } else if (store.IsEmailTaken(email)) {
        code = -1;
    }
    std::string salt;
    if (code == 1) {
        salt = RandomHex(8);
        if (salt.empty()) code = 0;
    }
    // OnRegister accepts only the address kept here and stores the account with this salt. A
    // failed check empties both, so an earlier good one on the same link no longer counts.
    c.checkedEmail = code == 1 ? email : std::string();
    c.checkedSalt = salt;
    Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::EmailCheckReply(out, code, salt); });
}

// Refuses at once what can be judged now; the rest waits in registrationTurns for the server's
// overall rate. From there TakeRegistrations hands it to BeginRegistration, which makes the
// verifier and then the account.
void CVorlServer::OnRegister(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    const std::string& name = r.Text(0);
    const std::string& digest = r.Text(1);
    const std::string& email = r.Text(2);
    const uint32_t address = c.peerAddress;
    // Accounts waiting or being made count against the limits as made ones.
    const int madeHere = registeringFrom.count(address) ? registeringFrom[address] : 0;
    int code;
    // The comparison ignores case, so the address may be typed differently from the one that was
    // checked.
    if (c.checkedEmail.empty() || Lower(email) != Lower(c.checkedEmail)) {
        code = -1;  // "E-mail not registered": no check of this address on this link
    } else if (!IsValidAccountName(name) || !IsDigest(digest)) {
        code = -2;
    } else if (!UnderLimit(registrationsFrom, address, options.registrationsPerMinute - madeHere)) {
        code = -2;
        LogRefusal(REFUSE_REGISTRATIONS, address,
                   "registration: " + std::to_string(options.registrationsPerMinute) + " accounts made in a minute");
    } else if (store.FindByName(name) || store.IsEmailTaken(email)) {
        code = 0;  // as the store answers for a name or address taken
    } else {
        // It waits for its turn at the server's share; the link reads nothing more meanwhile.
        const double now = Now();
        PendingRegistration p;
        p.link = c.id;
        p.name = name;
        p.email = email;
        p.salt = c.checkedSalt;
        p.digest = digest;
        p.since = now;
        std::vector<std::pair<uint32_t, PendingRegistration>> evicted;
        // The ask counts once it is queued: a newcomer has no event when another must give way to it.
        const bool queued = registrationTurns.Push(address, p, now, evicted);
        registrationTurns.Count(address, now);
        if (queued) {
            // Every way out of the queue has to take this off again: refusal, a lost link,
            // withdrawal, or the end of the hash job. A count left behind would lower the
            // address's limit for good: with a limit of 5 and 2 pending, only 3 remain.
            ++registeringFrom[address];
            c.offLoop = true;
            Rewatch(c);
            // Those who gave way are answered here, as they are no longer in the queue and nothing
            // else would let their links go on.
            for (const auto& e : evicted) RefuseRegistration(e.first, e.second);
            // Taken after this turn of the loop: no input of the link is framed inside its own request.
            After(0, [this]() { TakeRegistrations(false); });
            return;
        }
        // The queue had no place and nobody gave way, so the answer is immediate and the link
        // never stops reading.
        code = -2;
        LogRefusal(REFUSE_ALL_REGISTRATIONS, address, ShareRefusal(options.registrationsTotalPerMinute));
    }
    AnswerRegistration(c, name, code);
}

// Starts as many waiting registrations as the pace allows now. With expire set it first refuses
// those that waited longer than registrationWait: at time 100 with a wait of 30, those from before
// about 70.
void CVorlServer::TakeRegistrations(bool expire)
{
    const double now = Now();
    if (expire) {
        std::vector<std::pair<uint32_t, PendingRegistration>> over;
        registrationTurns.Expire(now - options.registrationWait, now, over);
        for (const auto& o : over) RefuseRegistration(o.first, o.second);
    }
    uint32_t address = 0;
    PendingRegistration p;
    double wait = 0;
    // The order of the tests matters: the pace is asked only when something waits, so an empty
    // queue uses up no start, and the entry is popped only once a start has been granted.
    while (registrationTurns.Size() > 0 && registrationPace.Take(now, wait) && registrationTurns.Pop(now, address, p)) {
        CVorlServerConnection* c = Find(p.link);
        if (!c) {
            Uncount(registeringFrom, address);  // gone since the last look: nobody to answer
            continue;
        }
        BeginRegistration(*c, address, p);
    }
}

// Takes the link's waiting registration out of the queue and off the address's count. One already
// handed to the hash job is not found here, and its finish does the counting, so nothing is taken
// off twice.
void CVorlServer::WithdrawRegistration(CVorlServerConnection& c)
{
    if (!c.offLoop) return;
    std::vector<PendingRegistration> gone;
    const int id = c.id;
    registrationTurns.Withdraw(c.peerAddress, [id](const PendingRegistration& p) { return p.link == id; }, Now(), gone);
    for (size_t i = 0; i < gone.size(); ++i) Uncount(registeringFrom, c.peerAddress);
}

// The count is corrected before the link is looked up, because the place is free whether or not
// anyone is left to answer. Resume follows the answer, since the link stopped reading when it was
// queued.
void CVorlServer::RefuseRegistration(uint32_t address, const PendingRegistration& p)
{
    Uncount(registeringFrom, address);
    CVorlServerConnection* c = Find(p.link);
    if (!c) return;
    LogRefusal(REFUSE_ALL_REGISTRATIONS, address, ShareRefusal(options.registrationsTotalPerMinute));
    AnswerRegistration(*c, p.name, -2);
    Resume(*c);
}

void CVorlServer::BeginRegistration(CVorlServerConnection& c, uint32_t address, const PendingRegistration& p)
{
    // The verifier's hash runs off the loop; the link waits for it.
    std::shared_ptr<std::string> verifier(new std::string());
    const int cost = store.GetPasswordCost();
    const std::string digest = p.digest;
    // The wait for a turn ends here; from now on the link waits for the hash job instead.
    c.offLoop = false;
    const bool queued = OffLoop(
        c, [verifier, digest, cost]() { *verifier = CVorlServerStore::MakeVerifier(digest, cost); },
        [this, verifier, p, address](CVorlServerConnection* link, int outcome) {
            // Comes before every return, so the place is given back when the job was evicted or
            // the link has gone as well.
            Uncount(registeringFrom, address);
            if (!link) return;  // gone: nobody to tell, no account
            if (outcome != VSH_DONE) {
                RefuseBusy(*link, false);
                return;
            }
            // The store decides again, since the name or address may have been taken during the
            // wait, which gives 0. Any negative result is sent as -2.
            int made = store.CreateAccount(p.name, p.email, p.salt, *verifier, false);
            if (made < 0) made = -2;
            // Only an account really made counts here. Until now the attempt was counted in
            // registeringFrom, so the address's limit covers it throughout.
            if (made > 0) registrationsFrom.Add(address, Now());
            AnswerRegistration(*link, p.name, made);
        });
    // The job was not taken, so its finish will not run; this branch does the uncounting, the
    // answer and the resuming in its place.
    if (!queued) {
        Uncount(registeringFrom, address);
        RefuseBusy(c, false);
        Resume(c);
    }
}

// A success uses up the e-mail check: a second registration on the link gets -1 until another
// address has been checked. After a refusal the check stands and the client can try another name.
void CVorlServer::AnswerRegistration(CVorlServerConnection& c, const std::string& name, int code)
{
    if (code > 0) {
        c.registered = name;
        c.checkedEmail.clear();
        c.checkedSalt.clear();
    }
    Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::RegisterReply(out, code, ""); });
}

// Ends all that the player has under way while he still counts as online, and then the login
// itself. Calling it for a link without a player does nothing, so callers need not test first.
void CVorlServer::Logout(CVorlServerConnection& c)
{
    if (!c.player) return;
    const int player = c.player;
    searches.Remove(player);
    EndDeferred(player, ANSWER_OFFLINE);
    DropHeldAsk(player, 0);
    DropChallengesOf(player, ANSWER_OFFLINE);
    AbandonUnstarted(player);
    notices.Forget(c.id);
    // The entry goes only if it still names this link; one that belongs to another link of the
    // same player stays.
    auto it = online.find(player);
    if (it != online.end() && it->second == c.id) online.erase(it);
    c.player = 0;
    c.token.clear();
    UpdateRoom(c);
}

// Finds the matches by the cheapest source for the filter, then describes only the rows of the
// page asked for. The total covers all matches, so the client can page through them.
void CVorlServer::OnPlayerQuery(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    const int filter = r.Int(0);
    const int offset = r.Int(1);
    // Clamped to 0 to 50: a count of -5 gives 0 and one of 200 gives 50.
    const int count = std::max(0, std::min(r.Int(2), MAX_QUERY_COUNT));
    const std::string search = Lower(r.Text(3));
    const CVorlServerAccount* self = store.FindById(c.player);
    const CVorlServerPlayerIndex& index = store.Index();
    // Applies every filter given together, so a query for rivals and buddies lists only players
    // who are both. Requests in either direction pass as buddies, because any bit under 0xC will
    // do.
    auto matches = [&](int id) {
        const CVorlServerAccount* a = store.FindById(id);
        if (!a) return false;
        if (!search.empty() && !index.NameContains(id, search)) return false;
        if ((filter & FILTER_LOCAL) && (id == c.player || !self || a->location != self->location)) return false;
        if ((filter & FILTER_RIVALS) && !store.HasRelation(c.player, id, VSR_RIVAL)) return false;
        if ((filter & FILTER_BUDDIES) && (RelationFlags(c.player, id) & 0xC) == 0) return false;
        return true;
    };
    // The matches in rank order: either picked from a small set of
    // candidates, or read straight from a ranking (all, or the own location
    // without the player himself).
    std::vector<int> picked;
    std::vector<CVorlServerPlayerIndex::Key> keys;  // or their keys
    bool ranked = false, local = false;
    int total = 0, skip = -1;
    size_t examined = 0;
    // The own record wins over all other filters and over the search text, which are not applied
    // to it.
    if (filter & FILTER_OWN) {
        picked.push_back(c.player);
    } else if (filter & (FILTER_RIVALS | FILTER_BUDDIES)) {
        if (const std::set<int>* related = store.RelatedTo(c.player)) {
            examined = related->size();
            for (int id : *related)
                if (matches(id)) picked.push_back(id);
        }
    } else if (!search.empty()) {
        // Only the index is read here: a candidate costs an array look-up.
        bool exact = false;
        if (const std::vector<int>* candidates = index.Candidates(search, exact)) {
            examined = candidates->size();
            const bool sameLocation = (filter & FILTER_LOCAL) != 0;
            for (int id : *candidates) {
                // Unless the index calls its candidates exact, some may not contain the text at
                // all, so each name is checked.
                if (!exact && !index.NameContains(id, search)) continue;
                if (sameLocation && (id == c.player || !self || index.LocationOf(id) != self->location)) continue;
                keys.push_back(index.KeyOf(id));
            }
        }
    } else if (filter & FILTER_LOCAL) {
        ranked = local = true;
        // The player is left out of his own location's ranking. With 5 players there and himself
        // at position 2, total is 4 and rows 0, 1, 2, 3 come from positions 0, 1, 3, 4.
        if (self) {
            total = index.CountAt(self->location) - 1;
            skip = index.PositionAtLocation(c.player);
        }
    } else {
        ranked = true;
        total = index.Count();
    }
    // A negative offset is raised to 0 to keep the arithmetic below in range; the page then stays
    // empty, because the loop tests the offset itself, while the total is still sent.
    const int first = std::max(offset, 0);
    if (!ranked) {
        for (int id : picked) keys.push_back(index.KeyOf(id));
        total = (int)keys.size();
        // Sorts no more than the page needs. With 120 keys, offset 50 and count 20, end is 70:
        // nth_element puts the 50 smaller keys in front, and partial_sort orders places 50 to 69.
        // A page past the end leaves first at or above end, and nothing is sorted.
        const size_t end = std::min(keys.size(), (size_t)first + (size_t)count);
        if ((size_t)first < end) {
            std::nth_element(keys.begin(), keys.begin() + first, keys.end());
            std::partial_sort(keys.begin() + first, keys.begin() + (long)end, keys.end());
        }
    }
    if (options.verbose) {
        log.Line("player query from %s: filter %d offset %d count %d search \"%s\", %d matching",
                 self ? self->name.c_str() : "?", filter, offset, count, ForLog(search).c_str(), total);
    }
    std::vector<CVorlServerPlayer> page;
    for (int i = first; offset >= 0 && i < total && (int)page.size() < count; ++i) {
        int id;
        if (!ranked) {
            id = keys[(size_t)i].second;
        } else if (local) {
            // From the player's own position on, each row moves one place down to step over him.
            id = index.AtLocation(self->location, skip >= 0 && i >= skip ? i + 1 : i);
        } else {
            id = index.At(i);
        }
        page.push_back(Describe(id, c.player));
    }
    // A query that looks at many candidates costs its link more of its budget.
    c.budget -= (double)examined / CANDIDATES_PER_MESSAGE;
    // Tests: players this link was sent before.
    const bool remember = options.knownPlayers != CVorlServerOptions::KNOWN_PICTURES || options.silentPage >= 0;
    // An empty page does not count as sent before, so it is always answered.
    auto allSent = [&] {
        return !page.empty() && std::all_of(page.begin(), page.end(),
                                            [&](const CVorlServerPlayer& p) { return c.playersSent.count(p.id); });
    };
    if (options.knownPlayers == CVorlServerOptions::KNOWN_SILENT && allSent()) return;
    // Left unanswered only once for a link; the same page asked for again gets its reply.
    if (offset == options.silentPage && !c.silentPageSkipped && allSent()) {
        c.silentPageSkipped = true;
        return;
    }
    Reply(c, [&](std::vector<uint8_t>& out) {
        return VorlServerReply::PlayerQueryReply(out, total, offset, filter, page);
    });
    for (const CVorlServerPlayer& p : page) {
        // Without remember nothing is recorded, and each player counts as new. Otherwise the
        // insert tells whether the link has had him before, and he gets a picture only the first
        // time, except under KNOWN_PICTURES, where he gets it every time.
        const bool first = !remember || c.playersSent.insert(p.id).second;
        const bool withPicture = first || options.knownPlayers == CVorlServerOptions::KNOWN_PICTURES;
        if (withPicture && !options.avatarImage.empty())
            Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::ImageData(out, p.id, options.avatarImage); });
    }
}

void CVorlServer::OnHistoryRequest(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    // A request without a count gets 5 rows, and a given one is clamped to 0 to 50.
    const int count = std::max(0, std::min(r.Has(1) ? r.Int(1) : 5, MAX_HISTORY));
    const std::vector<CVorlServerHistoryRow> rows = store.History(c.player, count);
    Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::HistoryList(out, rows); });
}

// Starts a search, replacing an earlier one. With answered set it does the same work but sends no
// reply of its own.
void CVorlServer::OnFindOpponent(CVorlServerConnection& c, const CVorlServerRequest& r, bool answered)
{
    const int game = r.Int(0);
    const std::vector<CVorlServerPlayer> self = {Describe(c.player, 0)};
    searches.Remove(c.player);
    if (IsBusy(c.player)) {
        if (!answered)
            Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::FindOpponentReply(out, self, 0, game, -1); });
        return;
    }
    // A search of his whose match waits for slots stands: it is under way.
    const CVorlServerDeferred::Match* waiting = deferred.Of(c.player);
    if (waiting && waiting->kind == CVorlServerDeferred::SEARCHES && waiting->game == game) {
        // AskMatch took the searches of the deferred match out of the list, so its players are
        // added back: one with the computer, otherwise two. With 3 others still searching that
        // makes 4 or 5.
        const int count = searches.CountFor(game) + (waiting->computer ? 1 : 2);
        if (!answered)
            Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::FindOpponentReply(out, self, count, game, 0); });
        return;
    }
    // What still waits here is a match for another game or from a challenge, and the new search
    // replaces it.
    EndDeferred(c.player, ANSWER_BUSY);
    // A player who waits hears that his search is under way; it is taken once his wait has passed.
    const bool held = HoldBack(c, r);
    if (!held) {
        DropChallengesOf(c.player, ANSWER_BUSY);
        searches.Add(c.player, game, Now(), StruckLately(c.player));
    }
    // A held search is not in the list yet, so the player himself is added to the number he is
    // told.
    const int count = searches.CountFor(game) + (held ? 1 : 0);
    if (!answered)
        Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::FindOpponentReply(out, self, count, game, 0); });
    // Comes after the reply, so the player hears that his search is under way before anything
    // about a match.
    if (!held) MatchWaitingPlayers();
}

void CVorlServer::OnCancelFind(CVorlServerConnection& c, const CVorlServerRequest&)
{
    searches.Remove(c.player);
    // Only a match that came from searches ends here; an accepted challenge waiting for slots
    // stands. EndDeferred puts the other player's search back.
    if (IsDeferred(c.player, CVorlServerDeferred::SEARCHES)) EndDeferred(c.player, ANSWER_BUSY);
    Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::CancelFindReply(out); });
}

// Pairs of players are tried before the computer, so it is given only to those for whom no partner
// was found.
void CVorlServer::MatchWaitingPlayers()
{
    const double now = Now();
    // Two searches of a game and standing are matched, then a search for
    // the computer's game that waited long enough is matched with the
    // computer. Either way the searches end: in a match, in one that waits
    // for slots, or told that it could not be made, as for a challenge.
    CVorlServerDeferred::Match asked;
    asked.kind = CVorlServerDeferred::SEARCHES;
    while (searches.NextPair(asked.players[0], asked.players[1], asked.game)) {
        // Read before AskMatch, which may take the searches out; the times are needed if one of
        // them has to be restored later.
        for (int i = 0; i < 2; ++i) asked.since[i] = searches.SinceOf(asked.players[i]);
        AskMatch(asked, true);
    }
    asked.computer = true;
    asked.players[1] = computerId;
    asked.game = options.computerGame;
    const double since = now - options.computerWait;
    // Skipped altogether when there is no computer player, as its id is then 0. With a
    // computerWait of 20, a search qualifies at time 100 if it dates from about 80.
    while (computerId && (asked.players[0] = searches.NextForComputer(since))) {
        asked.since[0] = searches.SinceOf(asked.players[0]);
        AskMatch(asked, true);
    }
    // Searches older than SEARCH_TIME are removed here without a message to the player.
    for (int player; (player = searches.OldestBefore(now - SEARCH_TIME));) searches.Remove(player);
}

// Common end of searches and accepted challenges. MADE and NOT_MADE are final, while DEFERRED
// keeps the match in the deferred list for RetryDeferred. Pass first as true for a new ask and
// false for a retry, which must keep its old deadline.
CVorlServer::Asked CVorlServer::AskMatch(const CVorlServerDeferred::Match& asked, bool first)
{
    CVorlServerDeferred::Match m = asked;
    const int humans = m.computer ? 1 : 2;
    const double now = Now();
    if (first) {
        // A new ask of either player's: the match he waited for before ends.
        for (int i = 0; i < humans; ++i) EndDeferred(m.players[i], ANSWER_BUSY);
        // The deadline of the match. Asked at time 100 with a seatJoinTime of 30 it is 130; until
        // then CreateMatch is told that waiting is still possible, and from 130 on it is not.
        m.until = now + options.seatJoinTime;
    }
    bool later = false;
    if (CreateMatch(m.players[0], m.players[1], m.game, now < m.until, &later)) {
        if (m.kind == CVorlServerDeferred::CHALLENGE) {
            // The start is announced only for a match that was made.
            const std::string name = m.computer ? options.computerName : PlayerName(m.players[1]);
            if (CVorlServerConnection* c = LobbyOf(m.players[0]))
                Reply(*c, [&](std::vector<uint8_t>& out) {
                    return VorlServerReply::ChallengeAnswer(out, ANSWER_STARTS, m.game, m.players[0], m.players[1], name);
                });
        }
        return MADE;
    }
    // Done for a deferred match as for a failed one: searches left in the list would be paired
    // again by the loop in MatchWaitingPlayers.
    for (int i = 0; i < humans; ++i) searches.Remove(m.players[i]);
    if (later) {
        // Tried again as the reservations in its way have their chance, and at its end.
        if (first) {
            deferred.Add(m);
            After(options.seatJoinTime, [this]() { RetryDeferred(); });
        } else {
            // A retry took the match out of the list, so it goes back there without a new timer or
            // deadline.
            deferred.PutBack(m);
        }
        return DEFERRED;
    }
    // Only humans are told; with the computer as opponent that is the first player alone.
    for (int i = 0; i < humans; ++i) TellMatchNotMade(m.players[i]);
    return NOT_MADE;
}

void CVorlServer::RetryDeferred()
{
    // Each waits as long: the oldest is the first to end. Past one that
    // still waits the others would find no more slots.
    CVorlServerDeferred::Match m;
    // Each match is taken out before it is tried, and AskMatch puts it back when it must wait
    // longer. Going on after that could take the same match again without end.
    while (deferred.TakeFirst(m))
        if (AskMatch(m, false) == DEFERRED) return;
}

// Ends the match waiting for slots that the player belongs to, if there is one, and settles things
// with the other player. Callers may use it without asking first, as it does nothing for a player
// who has none.
void CVorlServer::EndDeferred(int player, int outcome)
{
    CVorlServerDeferred::Match m;
    if (!deferred.Take(player, m)) return;
    if (m.kind == CVorlServerDeferred::SEARCHES) {
        // The other's search stands again where it was.
        for (int i = 0; i < (m.computer ? 1 : 2); ++i)
            if (m.players[i] != player) searches.Add(m.players[i], m.game, m.since[i], StruckLately(m.players[i]));
        // Put off to a later turn because this can run inside MatchWaitingPlayers, by way of
        // AskMatch, whose loop is still working through the searches.
        if (!m.computer) After(0, [this]() { MatchWaitingPlayers(); });
        return;
    }
    if (m.computer) return;
    // As for an open challenge: the challenger's going withdraws it, the other's ends it with outcome.
    const int other = m.players[0] == player ? m.players[1] : m.players[0];
    // The outcome passed in holds only for the challenged player. If the challenger logs out, the
    // other hears ANSWER_WITHDRAWN; if the challenged one does, the challenger hears
    // ANSWER_OFFLINE.
    if (m.players[0] == player) outcome = ANSWER_WITHDRAWN;
    const std::string name = PlayerName(player);
    if (CVorlServerConnection* c = LobbyOf(other))
        Reply(*c, [&](std::vector<uint8_t>& out) {
            return VorlServerReply::ChallengeAnswer(out, outcome, m.game, player, other, name);
        });
}

bool CVorlServer::IsDeferred(int player, CVorlServerDeferred::Kind kind) const
{
    const CVorlServerDeferred::Match* m = deferred.Of(player);
    return m && m->kind == kind;
}

void CVorlServer::WithdrawChallenge(int player)
{
    const CVorlServerChallenges::Challenge* own = challenges.Find(player);
    const CVorlServerAccount* self = store.FindById(player);
    if (!own || !self) return;
    // Copied before the removal, since own points into the list that the challenge is taken from.
    const int target = own->target;
    const int game = own->game;
    challenges.Remove(player);
    Notify(target, player, CVorlServerNotices::WITHDRAWAL, [&](std::vector<uint8_t>& out) {
        return VorlServerReply::ChallengeAnswer(out, ANSWER_WITHDRAWN, game, player, target, self->name);
    });
}

// Clears both directions: the player's own open challenge is withdrawn, and those addressed to him
// end with the outcome given.
void CVorlServer::DropChallengesOf(int player, int outcome)
{
    WithdrawChallenge(player);
    const CVorlServerAccount* self = store.FindById(player);
    if (!self) return;
    // Ends when no challenger is left, which is reported as 0. Each round has to remove the
    // challenge it found, or the same one would come back.
    for (int challenger; (challenger = challenges.FirstChallengerOf(player));) {
        const int game = challenges.Find(challenger)->game;
        challenges.Remove(challenger);
        if (CVorlServerConnection* c = LobbyOf(challenger))
            Reply(*c, [&](std::vector<uint8_t>& out) {
                return VorlServerReply::ChallengeAnswer(out, outcome, game, player, challenger, self->name);
            });
    }
}

// Checks the asker first and then the target, and answers a refusal at once. An accepted ask is
// kept in challenges until it is answered, withdrawn or dropped.
void CVorlServer::OnChallenge(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    const int game = r.Int(0);
    const std::vector<int>& ids = r.List(1);
    if (ids.empty()) return;
    const int target = ids[0];  // a two-player game challenges one player
    const CVorlServerAccount* self = store.FindById(c.player);
    const CVorlServerAccount* t = store.FindById(target);
    if (!self || target == c.player) return;
    auto answer = [&](int outcome, int playerId, int otherId, const std::string& name) {
        Reply(c, [&](std::vector<uint8_t>& out) {
            return VorlServerReply::ChallengeAnswer(out, outcome, game, playerId, otherId, name);
        });
    };
    // A match of his that waits from a search does not stop him here; only a running match or an
    // accepted challenge does.
    if (IsBusy(c.player) || IsDeferred(c.player, CVorlServerDeferred::CHALLENGE)) {
        answer(ANSWER_BUSY, c.player, target, t ? t->name : std::string());
        return;
    }
    if (!t || !IsOnline(target)) {
        answer(ANSWER_OFFLINE, target, c.player, t ? t->name : std::string());
        return;
    }
    // The target is judged more strictly than the asker: a search, an open challenge of his own or
    // any match waiting for slots makes him busy.
    if (IsBusy(target) || searches.Has(target) || challenges.Find(target) || deferred.Of(target)) {
        answer(ANSWER_BUSY, target, c.player, t->name);
        return;
    }
    // A player who waits has his challenge sent once his wait has passed
    // (its refusals above are answered at once).
    if (HoldBack(c, r)) return;
    // Clears the way for the new challenge: his earlier one is withdrawn, and players who had
    // challenged him hear that he is busy.
    DropChallengesOf(c.player, ANSWER_BUSY);
    challenges.Add(c.player, target, game, Now());
    if (target == computerId) {
        const int challenger = c.player;
        // The computer accepts after a short delay: a thinkMin of 1 gives 1.5 s and one of 5 gives
        // 2.5 s. Ids are captured and not the link, which may be gone by then.
        After(std::min(options.thinkMin, 2.0) + 0.5, [this, challenger, game]() { AcceptChallengeAsComputer(challenger, game); });
        return;
    }
    const std::string text = Cut(r.Text(2), CHALLENGE_TEXT);
    Notify(target, c.player, CVorlServerNotices::CHALLENGE, [&](std::vector<uint8_t>& out) {
        return VorlServerReply::ChallengeReceived(out, game, c.player, self->name, text);
    });
}

void CVorlServer::AcceptChallengeAsComputer(int challenger, int game)
{
    const CVorlServerChallenges::Challenge* open = challenges.Find(challenger);
    // The challenge may have been withdrawn, dropped or replaced by one to somebody else during
    // the delay; then there is nothing to accept.
    if (!open || open->target != computerId) return;
    challenges.Remove(challenger);
    CVorlServerConnection* c = LobbyOf(challenger);
    if (!c || IsBusy(challenger)) return;
    CVorlServerDeferred::Match asked;
    asked.players[0] = challenger;
    asked.players[1] = computerId;
    asked.computer = true;
    asked.game = game;
    asked.kind = CVorlServerDeferred::CHALLENGE;
    AskMatch(asked, true);
}

// One message serves several ends. Naming himself as challenger, the player withdraws; naming
// another, he accepts or rejects that one's challenge, or takes back an acceptance still waiting
// for slots.
void CVorlServer::OnChallengeAnswer(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    const int accept = r.Int(0);
    const int challenger = r.Int(2);
    if (challenger == c.player) {
        // The player withdraws his own challenge, or the one he asked for
        // while he waited, or the one accepted whose match waits for slots.
        DropHeldAsk(c.player, VSM_CHALLENGE);
        WithdrawChallenge(c.player);
        const CVorlServerDeferred::Match* waiting = deferred.Of(c.player);
        // Only where he is the challenger; a waiting match in which he was the challenged one
        // stays.
        if (waiting && waiting->kind == CVorlServerDeferred::CHALLENGE && waiting->players[0] == c.player)
            EndDeferred(c.player, ANSWER_WITHDRAWN);
        return;
    }
    const CVorlServerDeferred::Match* waiting = deferred.Of(c.player);
    if (!accept && waiting && waiting->kind == CVorlServerDeferred::CHALLENGE && waiting->players[0] == challenger) {
        // He takes back his acceptance while its match waits for slots.
        EndDeferred(c.player, ANSWER_REJECTED);
        return;
    }
    const CVorlServerChallenges::Challenge* open = challenges.Find(challenger);
    if (!open || open->target != c.player) return;  // expired or not this player's
    // Kept before the removal, which ends the entry that open points to. From here on the
    // challenge is spent, whatever the answer turns out to be.
    const int game = open->game;
    challenges.Remove(challenger);
    const CVorlServerAccount* self = store.FindById(c.player);
    const CVorlServerAccount* other = store.FindById(challenger);
    CVorlServerConnection* cc = LobbyOf(challenger);
    if (!self || !other) return;
    // The challenger has no lobby link any more, so the one who answers is told instead.
    if (!cc) {
        Reply(c, [&](std::vector<uint8_t>& out) {
            return VorlServerReply::ChallengeAnswer(out, ANSWER_OFFLINE, game, challenger, c.player, other->name);
        });
        return;
    }
    if (!accept) {
        Reply(*cc, [&](std::vector<uint8_t>& out) {
            return VorlServerReply::ChallengeAnswer(out, ANSWER_REJECTED, game, c.player, challenger, self->name);
        });
        return;
    }
    // Either may have started another match since the challenge was sent.
    if (IsBusy(challenger) || IsBusy(c.player)) {
        Reply(c, [&](std::vector<uint8_t>& out) {
            return VorlServerReply::ChallengeAnswer(out, ANSWER_BUSY, game, challenger, c.player, other->name);
        });
        return;
    }
    CVorlServerDeferred::Match asked;
    // The challenger must come first: EndDeferred and the withdrawal above tell the two roles
    // apart by this place.
    asked.players[0] = challenger;
    asked.players[1] = c.player;
    asked.game = game;
    asked.kind = CVorlServerDeferred::CHALLENGE;
    AskMatch(asked, true);
}

// Sends a relation message that carries the name of the player it is about. Nothing goes to a
// player without a lobby link, or about an unknown account. A notice of 0 or more goes through
// Notify as that kind, a negative one straight to the link.
void CVorlServer::TellRelation(int to, int number, int first, int second, int kind, int value, int about, int notice)
{
    CVorlServerConnection* c = LobbyOf(to);
    const CVorlServerAccount* a = store.FindById(about);
    if (!c || !a) return;
    auto encode = [&](std::vector<uint8_t>& out) {
        return VorlServerReply::Relation(out, number, first, second, kind, value, a->name);
    };
    if (notice >= 0) {
        Notify(to, about, notice, encode);
    } else {
        Reply(*c, encode);
    }
}

void CVorlServer::OnRelationRequest(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    const int self = c.player;
    const int other = r.Int(0);
    const int kind = r.Int(2);
    const int value = r.Int(3);
    // The request must name the player himself as the asker, and a known player other than
    // himself.
    if (r.Int(1) != self || other == self || !store.FindById(other)) return;
    if (kind == 1) {
        // Rivals are one-sided; the reply confirms the change to the asker.
        const int ok = value == 0 ? store.AddRelation(self, other, VSR_RIVAL) : store.RemoveRelation(self, other, VSR_RIVAL);
        // Sent only when the store took the change: 0 confirms a rival added, 1 a rival removed.
        if (ok) TellRelation(self, VSM_RELATION_REPLY, other, self, 1, value == 0 ? 0 : 1, other);
        return;
    }
    if (kind != 0) return;
    if (value == 0) {
        // Asking a buddy again changes nothing in the store and is simply confirmed.
        if (store.AreBuddies(self, other)) {
            TellRelation(self, VSM_RELATION_REPLY, other, self, 0, 0, other);
        } else if (store.HasRelation(other, self, VSR_BUDDY_REQUEST)) {
            // Both asked: they are buddies now.
            if (store.AddRelation(self, other, VSR_BUDDIES) && store.RemoveRelation(other, self, VSR_BUDDY_REQUEST)) {
                // Both are told, and only after both changes to the store have succeeded.
                TellRelation(self, VSM_RELATION_REPLY, other, self, 0, 0, other);
                TellRelation(other, VSM_RELATION_REPLY, self, other, 0, 0, self);
            }
        } else if (store.AddRelation(self, other, VSR_BUDDY_REQUEST)) {
            // Value 2 tells the asker that his request is noted, while the other player receives
            // the request itself.
            TellRelation(self, VSM_RELATION_REPLY, other, self, 0, 2, other);
            TellRelation(other, VSM_RELATION_REQUEST, other, self, 0, 0, self, CVorlServerNotices::BUDDY_REQUEST);
        }
        return;
    }
    // Ends the buddy relation, or withdraws the own request.
    if (store.HasRelation(self, other, VSR_BUDDY_REQUEST)) {
        if (store.RemoveRelation(self, other, VSR_BUDDY_REQUEST))
            TellRelation(other, VSM_RELATION_REPLY, self, other, 0, 3, self, CVorlServerNotices::BUDDY_WITHDRAWAL);
    } else if (store.AreBuddies(self, other)) {
        store.RemoveRelation(self, other, VSR_BUDDIES);
    }
}

// Answers a buddy request. Without a pending one from that asker the message is ignored, so no one
// can become a player's buddy without having asked.
void CVorlServer::OnRelationReply(CVorlServerConnection& c, const CVorlServerRequest& r)
{
    const int self = c.player;
    const int asker = r.Int(1);
    const int kind = r.Int(2);
    const int value = r.Int(3);
    if (r.Int(0) != self || kind != 0 || !store.HasRelation(asker, self, VSR_BUDDY_REQUEST)) return;
    // The request is removed whichever way the answer goes, so it can be answered only once.
    if (!store.RemoveRelation(asker, self, VSR_BUDDY_REQUEST)) return;
    if (value == 0) {
        if (!store.AddRelation(self, asker, VSR_BUDDIES)) return;
        // Only the asker is told: 0 means accepted, 1 declined.
        TellRelation(asker, VSM_RELATION_REPLY, self, asker, 0, 0, self);
    } else {
        TellRelation(asker, VSM_RELATION_REPLY, self, asker, 0, 1, self);
    }
}
