// vorl-server: the local lobby and game server for tests and the demo.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "VorlServer.h"
#include "VorlServerText.h"

namespace {

// Turns the command line into one CVorlServerOptions, prepares the process and hands control to a
// single CVorlServer until its Run returns. Settings flow one way: the number parsers write
// straight into the options, main checks the ranges, and the finished options go to the server's
// constructor. Stopping goes through stopPipe, which the signal handler writes and the server is
// given to read, so the pipe has to exist before the handlers are installed. Bad usage exits with
// 2, a failed pipe or start with 1. The defaults quoted in USAGE are plain text the parser never
// reads, so a changed default or option must be changed here too.
const char* USAGE =
    "usage: vorl-server [options]\n"
    "  --listen ADDR          IPv4 address of both ports (default 127.0.0.1, loopback)\n"
    "  --lobby-port N         lobby port (default 5000; 0 picks a free one)\n"
    "  --game-port N          shared game port (default 5001; 0 picks a free one): it takes no join, each\n"
    "                         player's seat has a port of its own; joins there are refused and logged\n"
    "  --game-host HOST       host named to clients for their seats' ports (default: the listen address)\n"
    "  --db PATH              SQLite database, created on first start (default ./vorl-server.db)\n"
    "  --log PATH             append the log here (default: standard error)\n"
    "  --no-computer          no computer opponent\n"
    "  --computer-name NAME   its player name (default Computer)\n"
    "  --computer-game ID     the game it plays (default 60)\n"
    "  --computer-wait S      seconds a quick match waits for a human first (default 5)\n"
    "  --think MIN-MAX        seconds before each of its moves (default 1-4)\n"
    "  --match-join-time S    seconds both players have to join a match once it is made (default 20)\n"
    "  --seat-window S        seconds the seats still listen after the last join, before the start (default 1)\n"
    "  --seat-join-time S     seconds a link through a seat's port has to join, and from the match's making\n"
    "                         before a seat not joined may give its reserved slot up, a match one player\n"
    "                         joined ends when no link came to the other's seat, and a match waiting for\n"
    "                         such slots is refused (default 5)\n"
    "  --move-time S          seconds from a round's start that a player has for his move, else he loses\n"
    "                         the match as a lost link (default 45)\n"
    "  --refused-wait S       seconds a player whose match could not be made, or ended before its start by\n"
    "                         his own doing (he left, went offline, or did not join his seat in time),\n"
    "                         waits before his next search or challenge is taken (it is answered at once);\n"
    "                         doubling while it repeats, up to 16 times as long, each stretched at random\n"
    "                         by up to a quarter; a first one again after a quiet minute or a match\n"
    "                         started (default 1)\n"
    "  --seed N               tests: a seed that repeats its moves (default: the system's random source)\n"
    "  --script FILE          scripted lobby: every lobby connection runs FILE\n"
    "  --script-timeout S     seconds an expect step waits (default 10)\n"
    "  --notice TEXT          toast sent after each login (--notice-modal: a message box)\n"
    "  --advert IMAGE         advert sent after each login, with --advert-link URL, --advert-text TEXT\n"
    "  --advert-close MS      milliseconds before the advert's close button shows (default 5000)\n"
    "  --avatar IMAGE         tests: this picture (up to 4 MiB) as every player's avatar, sent after each\n"
    "                         player query reply for each player in it\n"
    "  --known-players MODE   tests: players a lobby link was sent before come again with their pictures\n"
    "                         (pictures, the default), with their records alone, as when their avatars\n"
    "                         went since (records), or a query whose players it was all sent before gets\n"
    "                         no reply (silent)\n"
    "  --silent-page OFFSET   tests: a lobby link's first query at OFFSET whose players it was all sent\n"
    "                         before (a page asked again) gets no reply; every other one is answered\n"
    "  --release-id N         release id of the hello reply (default 0)\n"
    "  --console              read commands on standard input: notice TEXT, toast TEXT, advert, status, quit\n"
    "  --cut-after N          link fault: closes a client's link right after the N-th message sent to it\n"
    "                         (its lobby and game links counted together from 1; the link that message\n"
    "                         went on is closed); fires once per run, on the first client to reach N,\n"
    "                         so that client logs in again unhindered; each message counted is logged\n"
    "  --cut-inside N         the same, but only the first half of the N-th message is sent\n"
    "  --max-connections N    (default 4096)\n"
    "  --idle-timeout S       seconds of silence before a link is dropped (default 120)\n"
    "  --max-links-per-address N   lobby and game links open at once from one address (default 256)\n"
    "  --registrations-per-minute N  accounts made from one address in a minute (default 20)\n"
    "  --logins-per-minute N  password checks for one address in a minute (default 120)\n"
    "  --message-timeout S    seconds a started message has to complete (default 10)\n"
    "  --link-buffer BYTES    bytes that may wait to be sent to one link (default 262144); what other\n"
    "                         players' asks tell it waits while 4 KiB sent to it is unread\n"
    "Bounds of the whole server (a full server closes the oldest link not logged in of the address\n"
    "holding most, for a newcomer from an address holding fewer; past half full an address's share\n"
    "of links shrinks with the free slots):\n"
    "  --hash-threads N       threads that check passwords and hash new ones (default 2)\n"
    "  --checks-per-minute N  password checks and hashes started in a minute, taken in turn from each\n"
    "                         address, addresses whose checks failed (or were refused) in the last\n"
    "                         minutes last (default 4800)\n"
    "  --hash-queue N         checks waiting at once (default 1024; 4 from one address)\n"
    "  --registrations-total-per-minute N  accounts made in a minute, spread over it and taken in turn\n"
    "                         from each waiting address, the one that asked least first (default 100)\n"
    "  --registration-wait S  seconds a registration waits for its turn before it is refused (default 10)\n"
    "  --max-remembered N     addresses whose asks, failures and refusals are remembered, for each kind\n"
    "                         of record (default 32768); past it the least recent are forgotten first\n"
    "  --input-memory BYTES   unfinished messages held, all links (default 16 MiB); over it the\n"
    "                         largest holders are closed\n"
    "  --output-memory BYTES  unsent data held, all links (default 64 MiB); over it the links that\n"
    "                         hold most are closed\n"
    "  --password-cost N      yescrypt cost of stored password verifiers, 1 to 11 (default 5)\n"
    "  --verbose              one log line per player query\n"
    "The first line on standard output is \"lobby PORT game PORT\" once both ports listen.\n";

// Read end at 0, write end at 1. It is global because a signal handler gets no argument of ours
// through which it could reach the pipe.
int stopPipe[2] = {-1, -1};

// Turns SIGINT and SIGTERM into a byte in the pipe, so that the stopping itself happens in
// ordinary code. A handler may call only async-signal-safe functions, which write is and locks,
// allocation and stdio are not; keep it to that.
void OnSignal(int)
{
    const char b = 1;
    // The result is tested but nothing is done on failure: a handler has no means here to report
    // it.
    if (write(stopPipe[1], &b, 1) < 0) {
    }
}

// Parses a time that is not negative, fractions allowed, and takes it only when strtod consumed
// the whole text: "1.5" passes, "5s" stops at the s and fails. A "nan" fails too, since no
// comparison with it holds. out is written even when the result is false, so callers must test the
// result first; upper bounds are theirs to check.
bool Seconds(const char* text, double& out)
{
    char* end = nullptr;
    out = strtod(text, &end);
    return end && !*end && out >= 0;
}

// Parses a decimal whole number from 0 to 2147483647, with the same whole-text rule as Seconds:
// "12x" is refused, and so is "-1". out is overwritten even on failure.
bool Integer(const char* text, int& out)
{
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    out = (int)v;
    // The range is tested on the long, not on the narrowed out: with a 64-bit long, 4294967297
    // would narrow to 1 and look valid, but v still shows it is too large.
    return end && !*end && v >= 0 && v <= 0x7FFFFFFF;
}

}  // namespace

// Works in a fixed order: parse all options, raise the descriptor limit, check options that depend
// on each other, set up pipe and signals, then start, announce the ports and run. A later option
// overrides an earlier one of the same name.
int main(int argc, char** argv)
{
    CVorlServerOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The argument after the option, or null at the end of the line. It is taken whatever it
        // looks like: "--notice --verbose" makes "--verbose" the notice text and does not turn
        // verbose on.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // ok turns false for a bad option or value; used tells whether the option took v, and so
        // whether the loop must step over it.
        bool ok = true, used = true;
        double d = 0;
        int n = 0;
        // Help ends the program at once with status 0, so arguments after it are not looked at,
        // while a bad one before it has already ended the run with 2.
        if (a == "--help" || a == "-h") {
            fputs(USAGE, stdout);
            return 0;
        } else if (a == "--no-computer") {
            // Options without a value must stay above the test for a missing v, or they would be
            // refused as the last argument. Each clears used, so that the next argument is read as
            // an option of its own.
            o.computer = false;
            used = false;
        } else if (a == "--console") {
            o.console = true;
            used = false;
        } else if (a == "--verbose") {
            o.verbose = true;
            used = false;
        } else if (a == "--notice-modal") {
            o.noticeToast = false;
            used = false;
        } else if (!v) {
            // Every branch below may use v without a null check because of this one; a new option
            // that takes a value belongs after it.
            ok = false;
        } else if (a == "--listen") {
            o.listenHost = v;
        } else if (a == "--lobby-port") {
            // Port 0 is let through on purpose, since it asks for a free port; the number really
            // taken is known only after Start.
            ok = Integer(v, o.lobbyPort) && o.lobbyPort <= 65535;
        } else if (a == "--game-port") {
            ok = Integer(v, o.gamePort) && o.gamePort <= 65535;
        } else if (a == "--game-host") {
            o.gameHost = v;
        } else if (a == "--db") {
            o.dbPath = v;
        } else if (a == "--log") {
            o.logPath = v;
        } else if (a == "--computer-name") {
            o.computerName = v;
        } else if (a == "--computer-game") {
            ok = Integer(v, o.computerGame);
        } else if (a == "--computer-wait") {
            ok = Seconds(v, o.computerWait) && o.computerWait <= 15.0;
        } else if (a == "--think") {
            // Splits at the first dash: "1-4" gives "1" and "4", "3-3" is a fixed time, "4-1"
            // fails the order test, and "2" has no dash and is refused. The temporary string
            // holding the first part lives until the whole expression is done, so its c_str stays
            // valid during the call.
            const char* dash = strchr(v, '-');
            ok = dash && Seconds(std::string(v, (size_t)(dash - v)).c_str(), o.thinkMin) && Seconds(dash + 1, o.thinkMax) &&
                 o.thinkMin <= o.thinkMax && o.thinkMax <= 15.0;
        } else if (a == "--match-join-time") {
            ok = Seconds(v, o.matchJoinTime) && o.matchJoinTime >= 0.1 && o.matchJoinTime <= 600.0;
        } else if (a == "--seat-window") {
            ok = Seconds(v, o.seatWindow) && o.seatWindow <= 60.0;
        } else if (a == "--seat-join-time") {
            ok = Seconds(v, o.seatJoinTime) && o.seatJoinTime >= 0.1 && o.seatJoinTime <= 30.0;
        } else if (a == "--refused-wait") {
            ok = Seconds(v, o.refusedWait) && o.refusedWait <= 60.0;
        } else if (a == "--move-time") {
            ok = Seconds(v, o.moveTime) && o.moveTime >= 0.1 && o.moveTime <= 600.0;
        } else if (a == "--seed") {
            // Goes through n because Integer fills an int while the seed is stored as unsigned. A
            // refused value is stored too, but the run ends below before it can matter.
            ok = Integer(v, n);
            o.computerSeed = (unsigned)n;
        } else if (a == "--script") {
            o.scriptPath = v;
        } else if (a == "--script-timeout") {
            ok = Seconds(v, o.scriptTimeout);
        } else if (a == "--notice") {
            o.notice = v;
        } else if (a == "--advert") {
            o.advertImage = v;
        } else if (a == "--avatar") {
            // The picture is read into the options right here, so an unreadable, empty or
            // oversized file is reported as a bad option before any server exists.
            ok = VorlServerText::ReadFileUpTo(v, VorlServerText::MAX_PICTURE_BYTES, o.avatarImage) &&
                 !o.avatarImage.empty() && o.avatarImage.size() <= VorlServerText::MAX_PICTURE_BYTES;
        } else if (a == "--known-players") {
            const std::string mode = v;
            // An unknown mode falls through to KNOWN_PICTURES here; the test after it is what
            // refuses it, so a new mode has to be added in both places.
            o.knownPlayers = mode == "records"  ? CVorlServerOptions::KNOWN_RECORDS
                             : mode == "silent" ? CVorlServerOptions::KNOWN_SILENT
                                                : CVorlServerOptions::KNOWN_PICTURES;
            ok = mode == "records" || mode == "silent" || mode == "pictures";
        } else if (a == "--silent-page") {
            ok = Integer(v, o.silentPage) && o.silentPage >= 0;
        } else if (a == "--advert-link") {
            o.advertLink = v;
        } else if (a == "--advert-text") {
            o.advertText = v;
        } else if (a == "--advert-close") {
            ok = Integer(v, o.advertCloseDelay) && o.advertCloseDelay <= 60000;
        } else if (a == "--release-id") {
            ok = Integer(v, o.releaseId);
        } else if (a == "--cut-after") {
            // Messages are counted from 1, so 0 could never name one and is refused.
            ok = Integer(v, o.cutAfter) && o.cutAfter > 0;
        } else if (a == "--cut-inside") {
            ok = Integer(v, o.cutInside) && o.cutInside > 0;
        } else if (a == "--max-connections") {
            ok = Integer(v, o.maxConnections) && o.maxConnections > 0;
        } else if (a == "--idle-timeout") {
            // The range is tested on the parsed double before the value goes into the option:
            // "0.5" is refused, "1" is the least.
            ok = Seconds(v, d) && d >= 1.0;
            o.idleTimeout = d;
        } else if (a == "--max-links-per-address") {
            ok = Integer(v, o.maxLinksPerAddress) && o.maxLinksPerAddress > 0;
        } else if (a == "--registrations-per-minute") {
            ok = Integer(v, o.registrationsPerMinute);
        } else if (a == "--logins-per-minute") {
            ok = Integer(v, o.loginsPerMinute);
        } else if (a == "--message-timeout") {
            ok = Seconds(v, o.messageTimeout) && o.messageTimeout >= 0.5;
        } else if (a == "--link-buffer") {
            // At least 65536 bytes; Integer sets the upper end at 2147483647.
            ok = Integer(v, o.linkBuffer) && o.linkBuffer >= 64 * 1024;
        } else if (a == "--hash-threads") {
            ok = Integer(v, o.hashThreads) && o.hashThreads >= 1 && o.hashThreads <= 64;
        } else if (a == "--checks-per-minute") {
            ok = Integer(v, o.checksPerMinute) && o.checksPerMinute >= 1;
        } else if (a == "--hash-queue") {
            ok = Integer(v, o.hashQueue) && o.hashQueue >= 1;
        } else if (a == "--registrations-total-per-minute") {
            ok = Integer(v, o.registrationsTotalPerMinute);
        } else if (a == "--registration-wait") {
            ok = Seconds(v, o.registrationWait) && o.registrationWait >= 0.1 && o.registrationWait <= 600.0;
        } else if (a == "--input-memory") {
            // At least 262144 bytes, and as the value passes through an int, at most one byte
            // short of 2 GiB; the same holds for the output memory.
            ok = Integer(v, o.inputMemory) && o.inputMemory >= 256 * 1024;
        } else if (a == "--output-memory") {
            ok = Integer(v, o.outputMemory) && o.outputMemory >= 256 * 1024;
        } else if (a == "--max-remembered") {
            ok = Integer(v, o.maxRemembered) && o.maxRemembered >= 1;
        } else if (a == "--password-cost") {
            ok = Integer(v, o.passwordCost) && o.passwordCost >= 1 && o.passwordCost <= 11;
        } else {
            ok = false;
        }
        // The first bad option ends the run, so half-written options never reach the server. The
        // message names the option, not its value.
        if (!ok) {
            fprintf(stderr, "vorl-server: bad option %s\n%s", a.c_str(), USAGE);
            return 2;
        }
        // Steps over the value just taken; without it the next round would read that value as an
        // option and refuse it.
        if (used) ++i;
    }
    // Each open link costs a descriptor, and the soft limit is often far below the hard one. A
    // process may raise its soft limit up to the hard one without privileges. Failure is not
    // fatal: the server then runs with the limit it had.
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (o.listenHost == "0.0.0.0" && o.gameHost.empty()) {
        fprintf(stderr, "vorl-server: listening on every address needs --game-host, the host clients reach\n");
        return 2;
    }
    // Must come before the handlers: until then stopPipe[1] is -1 and a signal's byte would be
    // lost.
    if (pipe(stopPipe) != 0) return 1;
    // From here on a signal no longer kills the process. One that arrives while the server is
    // still starting leaves its byte in the pipe, where it waits to be read.
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    // Writing to a connection the peer has closed would otherwise end the whole process; ignored,
    // it makes that one write fail with EPIPE.
    signal(SIGPIPE, SIG_IGN);

    CVorlServer server(o);
    std::string error;
    if (!server.Start(error)) {
        fprintf(stderr, "vorl-server: %s\n", error.c_str());
        return 1;
    }
    // Goes to standard error because the first line on standard output is promised to be the
    // ports.
    if (o.listenHost != "127.0.0.1")
        fprintf(stderr, "vorl-server: listening on %s, not only on loopback\n", o.listenHost.c_str());
    // Hands over the read end before Run, the call that needs it to learn of a stop.
    server.SetStopDescriptor(stopPipe[0]);
    // Asks the server for the ports instead of printing the options, which may hold 0. Printed
    // only after Start succeeded, so a program that waits for this line can connect once it has
    // read it.
    printf("lobby %d game %d\n", server.GetLobbyPort(), server.GetGamePort());
    // Standard output is fully buffered when it is a pipe or a file; without the flush a waiting
    // reader might not see the line until the server ends.
    fflush(stdout);
    return server.Run();
}
