#ifndef VORL_SERVER_STORE_H
#define VORL_SERVER_STORE_H

#include <stdint.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "VorlServerMessages.h"
#include "VorlServerPlayerIndex.h"

struct sqlite3;

/*
===============================================================================

    Accounts, relations and match results of the server, in one SQLite file
    created on first start.

    Passwords never reach the server: an account holds the salt the client
    hashes with and a verifier of the salted digest the client sends: a
    yescrypt hash (crypt_r) whose text carries its own salt and cost, so the
    file holds neither the password equivalent nor anything cheap to test
    guesses against. Rows of older files hold MD5 of a second salt followed
    by the digest (verifier_salt not empty); they still log in, and
    NeedsNewVerifier tells the lobby to replace them.

    Accounts and relations are also kept in memory for the lobby's queries
    (the player index and each player's relations); every change is written
    through at once, each in its own transaction.

    The store belongs to the server's loop thread; only the static hashing
    functions (MakeVerifier, Verify) may run on other threads.

===============================================================================
*/

struct CVorlServerAccount {
    int id = 0;
    std::string name;
    std::string email;
    std::string salt;
    std::string verifierSalt;
    std::string verifier;
    std::string location;
    std::string comment;
    int wins = 0, ties = 0, losses = 0, score = 0;
    bool computer = false;
};

enum VorlServerRelationKind {
    VSR_BUDDY_REQUEST = 1,   // a asked b to become buddies
    VSR_BUDDIES = 2,         // stored once with a < b
    VSR_RIVAL = 3            // a marks b as rival
};

class CVorlServerStore {
public:
    CVorlServerStore();
    ~CVorlServerStore();
    CVorlServerStore(const CVorlServerStore&) = delete;
    CVorlServerStore& operator=(const CVorlServerStore&) = delete;

    // Opens or creates the file and loads accounts and relations; 1 or 0
    // (error, in error).
    int Open(const std::string& path, std::string& error);
    void Close();

    // By name, case-insensitively; null when there is none.
    const CVorlServerAccount* FindByName(const std::string& name) const;
    const CVorlServerAccount* FindById(int id) const;
    bool IsEmailTaken(const std::string& email) const;
    // A new account with the client's salt and the verifier of its digest
    // (MakeVerifier; empty for the computer): its id, 0 when the name or
    // the e-mail address is taken, -1 on a store failure.
    int CreateAccount(const std::string& name, const std::string& email, const std::string& salt,
                      const std::string& verifier, bool computer);
    // The account's verifier is of the old form, or of other parameters
    // than new verifiers get.
    bool NeedsNewVerifier(const CVorlServerAccount& account) const;
    // Stores a verifier made by MakeVerifier; 1, or 0 (store failure, or no
    // verifier) with the old verifier kept.
    int SetVerifier(int id, const std::string& verifier);
    // The yescrypt cost (1 to 11) of verifiers made from now on.
    void SetPasswordCost(int cost);
    int GetPasswordCost() const { return passwordCost; }

    // Any thread: a yescrypt verifier of the digest with a fresh salt at
    // this cost; empty on failure.
    static std::string MakeVerifier(const std::string& digest, int cost);
    // Any thread: the digest against a verifier of either form (verifierSalt
    // not empty: the old form).
    static bool Verify(const std::string& verifierSalt, const std::string& verifier, const std::string& digest);

    bool HasRelation(int a, int b, int kind) const;
    // 1 stored (or already there), 0 on a store failure.
    int AddRelation(int a, int b, int kind);
    int RemoveRelation(int a, int b, int kind);
    bool AreBuddies(int a, int b) const;

    // Records a finished match and updates both players' figures in one
    // transaction: places 1 won, 2 lost, equal places a draw. 1 or 0.
    int RecordMatch(uint64_t matchId, int game, int player1, int player2, int place1, int place2);
    // The player's last count matches, newest first.
    std::vector<CVorlServerHistoryRow> History(int player, int count) const;
    int CountMatches() const;

    // The accounts in rank order, by location and by name.
    const CVorlServerPlayerIndex& Index() const { return index; }
    // 1 + the number of accounts with a higher score; 0 for an unknown id.
    int RankOf(int id) const;
    int GetAccountCount() const { return (int)accounts.size(); }
    // The players with any relation to this one (either direction); null
    // when there is none.
    const std::set<int>* RelatedTo(int id) const;

private:
    int Exec(const char* sql);
    int LoadAll(std::string& error);
    // Keeps related in step with relations for the pair.
    void Relate(int a, int b);

    sqlite3* db = nullptr;
    std::map<int, CVorlServerAccount> accounts;
    std::map<std::string, int> byName;      // lower-case name
    std::set<std::string> emails;           // lower-case address
    std::set<std::tuple<int, int, int>> relations;
    std::map<int, std::set<int>> related;
    CVorlServerPlayerIndex index;
    int passwordCost = 5;
    std::string newParameters;   // parameter part of new verifiers' settings ("$y$j9T"); empty when unknown
};

#endif
