/*
 * Keeps accounts and relations in memory as mirrors of the SQLite tables, so those lookups need no
 * query, while match rows are read from the file on demand. Open applies the schema and then runs
 * LoadAll, which fills the maps, the player index and the related sets. A change goes to the
 * database first and reaches memory only after its statement or transaction has succeeded, so a
 * failed write leaves the old state in both. The hashing functions touch no member, which is what
 * lets them run apart from the rest.
 */
#include "VorlServerStore.h"

#include <crypt.h>
#include <sqlite3.h>
#include <string.h>
#include <time.h>
#include <algorithm>
#include <memory>

#include "VorlServerText.h"

namespace {

// Runs at every Open: IF NOT EXISTS leaves existing tables alone, and foreign_keys has to be
// switched on for each connection. NOCASE folds only ASCII letters, as VorlServerText::Lower does
// for the map keys, so the file and the maps agree on which names are equal. The UNIQUE match_id
// is what stops a match from being counted twice.
const char* SCHEMA =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "PRAGMA foreign_keys=ON;"
    "CREATE TABLE IF NOT EXISTS accounts("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " email TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " salt TEXT NOT NULL,"
    " verifier_salt TEXT NOT NULL,"
    " verifier TEXT NOT NULL,"
    " location TEXT NOT NULL DEFAULT '',"
    " comment TEXT NOT NULL DEFAULT '',"
    " wins INTEGER NOT NULL DEFAULT 0,"
    " ties INTEGER NOT NULL DEFAULT 0,"
    " losses INTEGER NOT NULL DEFAULT 0,"
    " score INTEGER NOT NULL DEFAULT 0,"
    " computer INTEGER NOT NULL DEFAULT 0,"
    " created INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS relations("
    " a INTEGER NOT NULL REFERENCES accounts(id),"
    " b INTEGER NOT NULL REFERENCES accounts(id),"
    " kind INTEGER NOT NULL,"
    " PRIMARY KEY(a, b, kind));"
    "CREATE TABLE IF NOT EXISTS matches("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " match_id INTEGER NOT NULL UNIQUE,"
    " game INTEGER NOT NULL,"
    " played INTEGER NOT NULL,"
    " player1 INTEGER NOT NULL REFERENCES accounts(id),"
    " player2 INTEGER NOT NULL REFERENCES accounts(id),"
    " place1 INTEGER NOT NULL,"
    " place2 INTEGER NOT NULL,"
    " disputed INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS matches_player1 ON matches(player1, id);"
    "CREATE INDEX IF NOT EXISTS matches_player2 ON matches(player2, id);";

// A prepared statement that finalises itself.
class Statement {
public:
    // When preparing fails, stmt stays null: the binds then have no effect and Step returns
    // SQLITE_ERROR, so callers need only check the result of Step.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    // A copy would finalise the same handle a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return stmt != nullptr; }
    // Parameters count from 1, while the columns read by Int and Text count from 0.
    Statement& Bind(int i, int64_t v)
    {
        sqlite3_bind_int64(stmt, i, v);
        return *this;
    }
    Statement& Bind(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may be gone before Step
        // runs.
        sqlite3_bind_text(stmt, i, v.data(), (int)v.size(), SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return stmt ? sqlite3_step(stmt) : SQLITE_ERROR; }
    int64_t Int(int i) const { return sqlite3_column_int64(stmt, i); }
    std::string Text(int i) const
    {
        // The text is fetched before its byte count, because fetching may convert the value and
        // the count must describe the converted form. A NULL column reads as an empty string.
        const unsigned char* t = sqlite3_column_text(stmt, i);
        return t ? std::string((const char*)t, (size_t)sqlite3_column_bytes(stmt, i)) : std::string();
    }

private:
    sqlite3_stmt* stmt = nullptr;
};

// The lower place is the better one: places 1 and 2 give 3 and 0 points, equal places give 1 to
// each side.
int Points(int own, int other)
{
    return own < other ? 3 : (own == other ? 1 : 0);
}

// The setting part of a crypt text ("$y$j9T$salt"), without the hash.
std::string ParametersOf(const std::string& verifier)
{
    // Cutting at the last '$' turns "$y$j9T$salt$hash" into "$y$j9T$salt". A text that does not
    // begin with '$', such as an MD5 in hexadecimal, gives an empty string.
    const size_t last = verifier.rfind('$');
    return verifier.size() > 3 && verifier[0] == '$' && last != std::string::npos ? verifier.substr(0, last)
                                                                                  : std::string();
}

// The parameter part ("$y$j9T") without the salt.
std::string CostOf(const std::string& setting)
{
    // An empty setting has no '$' and gives an empty result, so a failure in NewSetting or
    // ParametersOf carries through.
    const size_t salt = setting.rfind('$');
    return salt == std::string::npos ? std::string() : setting.substr(0, salt);
}

// A yescrypt setting (parameters and a fresh salt) at the cost; empty on failure.
std::string NewSetting(int cost)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes passed in, the library draws the salt from the system's generator
    // itself.
    if (!crypt_gensalt_rn("$y$", (unsigned long)cost, nullptr, 0, setting, (int)sizeof setting)) return "";
    return setting;
}

// crypt_r of the digest under the setting, in this thread's work area; empty on failure.
std::string Hash(const std::string& digest, const std::string& setting)
{
    // crypt_r keeps its working state in this block, so threads hashing at the same time must not
    // share one.
    thread_local std::unique_ptr<crypt_data> area;  // large: made once per thread
    if (!area) area.reset(new crypt_data());
    memset(area.get(), 0, sizeof *area);
    const char* hash = crypt_r(digest.c_str(), setting.c_str(), area.get());
    // Failure can come back as null or as a text beginning with '*', so only a result that starts
    // with '$' counts as a hash.
    return hash && hash[0] == '$' ? std::string(hash) : std::string();
}

// The time is UTC and the numbers are not padded: 0 gives "1.1.1970 0:0:0".
std::string FormatPlayed(int64_t seconds)
{
    const time_t t = (time_t)seconds;
    struct tm tm;
    gmtime_r(&t, &tm);
    char text[64];
    snprintf(text, sizeof text, "%d.%d.%d %d:%d:%d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour,
             tm.tm_min, tm.tm_sec);
    return text;
}

}  // namespace

CVorlServerStore::CVorlServerStore()
{
    // Fills newParameters for the default cost, so NeedsNewVerifier can compare even if no other
    // cost is ever set.
    SetPasswordCost(passwordCost);
}

CVorlServerStore::~CVorlServerStore()
{
    Close();
}

void CVorlServerStore::Close()
{
    // SQLite refuses to close while a statement is open; here each Statement ends with the method
    // that made it. Clearing db lets Close run again without effect, as Open and the destructor
    // need. The maps keep their contents until the next LoadAll.
    if (db) sqlite3_close(db);
    db = nullptr;
}

int CVorlServerStore::Exec(const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 1 : 0;
}

int CVorlServerStore::Open(const std::string& path, std::string& error)
{
    Close();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // A failed open usually still hands back a handle that holds the message, so the text is
        // copied before Close releases it.
        error = db ? sqlite3_errmsg(db) : "cannot open";
        Close();
        return 0;
    }
    // Waits up to two seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 2000);
    if (!Exec(SCHEMA)) {
        error = sqlite3_errmsg(db);
        Close();
        return 0;
    }
    return LoadAll(error);
}

int CVorlServerStore::LoadAll(std::string& error)
{
    // Emptied first, so that opening a second file does not mix its rows with those of the first.
    accounts.clear();
    byName.clear();
    emails.clear();
    relations.clear();
    related.clear();
    index.Clear();
    // The column numbers used below follow the order of this list, so both must change together.
    Statement a(db, "SELECT id, name, email, salt, verifier_salt, verifier, location, comment, wins, ties, losses,"
                    " score, computer FROM accounts");
    Statement r(db, "SELECT a, b, kind FROM relations");
    if (!a.Ok() || !r.Ok()) {
        error = sqlite3_errmsg(db);
        return 0;
    }
    while (a.Step() == SQLITE_ROW) {
        CVorlServerAccount acc;
        acc.id = (int)a.Int(0);
        acc.name = a.Text(1);
        acc.email = a.Text(2);
        acc.salt = a.Text(3);
        acc.verifierSalt = a.Text(4);
        acc.verifier = a.Text(5);
        acc.location = a.Text(6);
        acc.comment = a.Text(7);
        acc.wins = (int)a.Int(8);
        acc.ties = (int)a.Int(9);
        acc.losses = (int)a.Int(10);
        acc.score = (int)a.Int(11);
        acc.computer = a.Int(12) != 0;
        byName[VorlServerText::Lower(acc.name)] = acc.id;
        emails.insert(VorlServerText::Lower(acc.email));
        index.Add(acc.id, acc.name, acc.location, acc.score);
        accounts[acc.id] = acc;
    }
    while (r.Step() == SQLITE_ROW) {
        const int x = (int)r.Int(0), y = (int)r.Int(1);
        relations.insert(std::make_tuple(x, y, (int)r.Int(2)));
        // Relate reads the relations set, so the tuple has to be in it already.
        Relate(x, y);
    }
    return 1;
}

const CVorlServerAccount* CVorlServerStore::FindByName(const std::string& name) const
{
    auto it = byName.find(VorlServerText::Lower(name));
    return it == byName.end() ? nullptr : FindById(it->second);
}

// Points into the map, whose entries do not move when others are added, so the pointer holds until
// LoadAll clears the map. The figures behind it change with RecordMatch.
const CVorlServerAccount* CVorlServerStore::FindById(int id) const
{
    auto it = accounts.find(id);
    return it == accounts.end() ? nullptr : &it->second;
}

bool CVorlServerStore::IsEmailTaken(const std::string& email) const
{
    return emails.count(VorlServerText::Lower(email)) != 0;
}

int CVorlServerStore::CreateAccount(const std::string& name, const std::string& email, const std::string& salt,
                                    const std::string& verifier, bool computer)
{
    if (!db) return -1;
    if (FindByName(name) || IsEmailTaken(email)) return 0;
    CVorlServerAccount acc;
    acc.name = name;
    acc.email = email;
    acc.salt = salt;
    acc.computer = computer;
    // The computer's account keeps an empty verifier, which Verify refuses for every digest. For
    // other accounts an empty one means that hashing failed, so nothing is stored.
    if (!computer) {
        acc.verifier = verifier;
        if (acc.verifier.empty()) return -1;
    }
    Statement s(db, "INSERT INTO accounts(name, email, salt, verifier_salt, verifier, computer, created)"
                    " VALUES(?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, acc.name).Bind(2, acc.email).Bind(3, acc.salt).Bind(4, acc.verifierSalt).Bind(5, acc.verifier);
    s.Bind(6, computer ? 1 : 0).Bind(7, (int64_t)time(nullptr));
    const int rc = s.Step();
    // The table's UNIQUE columns decide last: a clash the maps did not know of is reported as
    // taken, not as a store failure.
    if (rc == SQLITE_CONSTRAINT) return 0;
    if (rc != SQLITE_DONE) return -1;
    // An INTEGER PRIMARY KEY is the row id itself, so this is the new account's id. It must be
    // read before the connection inserts another row.
    acc.id = (int)sqlite3_last_insert_rowid(db);
    byName[VorlServerText::Lower(acc.name)] = acc.id;
    emails.insert(VorlServerText::Lower(acc.email));
    index.Add(acc.id, acc.name, acc.location, acc.score);
    accounts[acc.id] = acc;
    return acc.id;
}

// The salt is fresh at each call, so the same digest gives a different text every time and can be
// checked only through Verify.
std::string CVorlServerStore::MakeVerifier(const std::string& digest, int cost)
{
    const std::string setting = NewSetting(cost);
    return setting.empty() ? std::string() : Hash(digest, setting);
}

bool CVorlServerStore::Verify(const std::string& verifierSalt, const std::string& verifier, const std::string& digest)
{
    if (verifier.empty() || !VorlServerText::IsDigest(digest)) return false;
    // A second salt marks the old form, whose verifier is the MD5 of that salt followed by the
    // digest.
    if (!verifierSalt.empty()) return VorlServerText::SameSecret(VorlServerText::MD5Hex(verifierSalt + digest), verifier);
    const std::string setting = ParametersOf(verifier);
    if (setting.empty()) return false;
    // Hashing under the verifier's own setting repeats its cost and salt, so the whole texts are
    // equal when the digest is the right one.
    const std::string hash = Hash(digest, setting);
    return !hash.empty() && VorlServerText::SameSecret(hash, verifier);
}

void CVorlServerStore::SetPasswordCost(int cost)
{
    passwordCost = cost;
    // A setting is made only to read off its parameter text, so the encoding of the cost need not
    // be known here. If that fails, newParameters is empty and NeedsNewVerifier leaves yescrypt
    // verifiers as they are.
    newParameters = CostOf(NewSetting(cost));
}

bool CVorlServerStore::NeedsNewVerifier(const CVorlServerAccount& account) const
{
    if (account.computer) return false;
    if (!account.verifierSalt.empty()) return true;
    // "$y$j9T$salt$hash" is cut down to "$y$j9T" and compared as text, so a lowered cost asks for
    // a new verifier just as a raised one does.
    return !newParameters.empty() && newParameters != CostOf(ParametersOf(account.verifier));
}

int CVorlServerStore::SetVerifier(int id, const std::string& verifier)
{
    auto it = accounts.find(id);
    if (!db || it == accounts.end() || it->second.computer || verifier.empty()) return 0;
    // The old salt must go in the same update: with it left in place, Verify would treat the new
    // hash as an MD5.
    Statement s(db, "UPDATE accounts SET verifier_salt = '', verifier = ? WHERE id = ?");
    s.Bind(1, verifier).Bind(2, id);
    if (s.Step() != SQLITE_DONE) return 0;
    it->second.verifierSalt.clear();
    it->second.verifier = verifier;
    return 1;
}

bool CVorlServerStore::HasRelation(int a, int b, int kind) const
{
    return relations.count(std::make_tuple(a, b, kind)) != 0;
}

bool CVorlServerStore::AreBuddies(int a, int b) const
{
    // Buddies are stored under the smaller id first, so asking for 7 and 3 looks up (3, 7).
    return HasRelation(std::min(a, b), std::max(a, b), VSR_BUDDIES);
}

int CVorlServerStore::AddRelation(int a, int b, int kind)
{
    // Only buddies are put in order; a request or a rival mark keeps its direction, so (7, 3) and
    // (3, 7) are separate entries.
    if (kind == VSR_BUDDIES && a > b) std::swap(a, b);
    if (HasRelation(a, b, kind)) return 1;
    // A row already in the file counts as stored, but an unknown account id still breaks the
    // foreign key and gives 0.
    Statement s(db, "INSERT OR IGNORE INTO relations(a, b, kind) VALUES(?, ?, ?)");
    s.Bind(1, a).Bind(2, b).Bind(3, kind);
    if (s.Step() != SQLITE_DONE) return 0;
    relations.insert(std::make_tuple(a, b, kind));
    Relate(a, b);
    return 1;
}

int CVorlServerStore::RemoveRelation(int a, int b, int kind)
{
    if (kind == VSR_BUDDIES && a > b) std::swap(a, b);
    if (!HasRelation(a, b, kind)) return 1;
    Statement s(db, "DELETE FROM relations WHERE a = ? AND b = ? AND kind = ?");
    s.Bind(1, a).Bind(2, b).Bind(3, kind);
    if (s.Step() != SQLITE_DONE) return 0;
    relations.erase(std::make_tuple(a, b, kind));
    // The pair may still be linked by another kind, so Relate looks again instead of simply
    // dropping it.
    Relate(a, b);
    return 1;
}

int CVorlServerStore::RecordMatch(uint64_t matchId, int game, int player1, int player2, int place1, int place2)
{
    auto p1 = accounts.find(player1);
    auto p2 = accounts.find(player2);
    if (!db || p1 == accounts.end() || p2 == accounts.end()) return 0;
    // Takes the write lock at once, so a busy file shows here and not halfway through the updates.
    if (!Exec("BEGIN IMMEDIATE")) return 0;
    bool ok;
    {
        Statement m(db, "INSERT INTO matches(match_id, game, played, player1, player2, place1, place2)"
                        " VALUES(?, ?, ?, ?, ?, ?, ?)");
        m.Bind(1, (int64_t)matchId).Bind(2, game).Bind(3, (int64_t)time(nullptr)).Bind(4, player1).Bind(5, player2);
        m.Bind(6, place1).Bind(7, place2);
        // A match id already recorded breaks the UNIQUE rule; the updates are then skipped and the
        // transaction rolled back.
        ok = m.Step() == SQLITE_DONE;
        const int players[2] = {player1, player2};
        const int own[2] = {place1, place2};
        for (int i = 0; ok && i < 2; ++i) {
            const int other = own[1 - i];
            Statement u(db, "UPDATE accounts SET wins = wins + ?, ties = ties + ?, losses = losses + ?,"
                            " score = score + ? WHERE id = ?");
            // With places 1 and 2, the first player gains a win and 3 points, and the second a
            // loss and 0 points.
            u.Bind(1, own[i] < other ? 1 : 0).Bind(2, own[i] == other ? 1 : 0).Bind(3, own[i] > other ? 1 : 0);
            u.Bind(4, Points(own[i], other)).Bind(5, players[i]);
            ok = u.Step() == SQLITE_DONE;
        }
    }
    if (!ok || !Exec("COMMIT")) {
        // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
        Exec("ROLLBACK");
        return 0;
    }
    const int places[2] = {place1, place2};
    CVorlServerAccount* accs[2] = {&p1->second, &p2->second};
    // Repeats the same sums in memory now that the file holds them, and passes the new score to
    // the index that RankOf reads.
    for (int i = 0; i < 2; ++i) {
        const int other = places[1 - i];
        accs[i]->wins += places[i] < other;
        accs[i]->ties += places[i] == other;
        accs[i]->losses += places[i] > other;
        accs[i]->score += Points(places[i], other);
        index.SetScore(accs[i]->id, accs[i]->score);
    }
    return 1;
}

std::vector<CVorlServerHistoryRow> CVorlServerStore::History(int player, int count) const
{
    std::vector<CVorlServerHistoryRow> rows;
    if (!db || count <= 0) return rows;
    // ?1 stands in two places but is bound once. Ids grow as matches are recorded, so descending
    // order puts the newest first.
    Statement s(db, "SELECT id, played, player1, player2, place1, place2 FROM matches"
                    " WHERE player1 = ?1 OR player2 = ?1 ORDER BY id DESC LIMIT ?2");
    s.Bind(1, player).Bind(2, count);
    while (s.Step() == SQLITE_ROW) {
        CVorlServerHistoryRow h;
        // Turns the row to the asking player's side: with players 5 and 8 at places 2 and 1,
        // player 8 gets own 1, other 2, result 1, 3 points and opponent 5.
        const bool first = s.Int(2) == player;
        const int own = (int)s.Int(first ? 4 : 5);
        const int other = (int)s.Int(first ? 5 : 4);
        h.matchNumber = s.Int(0);
        h.result = own < other ? 1 : (own == other ? 0 : -1);
        h.points = Points(own, other);
        h.opponentId = (int)s.Int(first ? 3 : 2);
        const CVorlServerAccount* o = FindById(h.opponentId);
        h.opponentName = o ? o->name : std::string();
        h.played = FormatPlayed(s.Int(1));
        rows.push_back(h);
    }
    return rows;
}

int CVorlServerStore::CountMatches() const
{
    Statement s(db, "SELECT COUNT(*) FROM matches");
    return s.Step() == SQLITE_ROW ? (int)s.Int(0) : 0;
}

int CVorlServerStore::RankOf(int id) const
{
    const CVorlServerAccount* a = FindById(id);
    // Only the score is looked up, so accounts with equal scores share a rank.
    return a ? index.RankOfScore(a->score) : 0;
}

// Works the answer out anew from relations in both directions, so it must run after that set has
// changed, and repeating it does no harm.
void CVorlServerStore::Relate(int a, int b)
{
    bool any = false;
    for (int kind : {VSR_BUDDY_REQUEST, VSR_BUDDIES, VSR_RIVAL})
        any = any || HasRelation(a, b, kind) || HasRelation(b, a, kind);
    if (any) {
        related[a].insert(b);
        related[b].insert(a);
        return;
    }
    for (int x : {a, b}) {
        auto it = related.find(x);
        if (it == related.end()) continue;
        it->second.erase(x == a ? b : a);
        // Empty sets are removed so that RelatedTo gives null, not an empty set, for a player
        // without relations.
        if (it->second.empty()) related.erase(it);
    }
}

// AddRelation and RemoveRelation may change or erase this set, so the pointer must not be kept
// across them.
const std::set<int>* CVorlServerStore::RelatedTo(int id) const
{
    auto it = related.find(id);
    return it == related.end() ? nullptr : &it->second;
}
