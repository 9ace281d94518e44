/*
 * Plays one match by tapping fixed points of the screen and polling captures until the expected
 * screen is recognised. Run chains the stages; each returns 0 to go on, or 1 once Fail has
 * reported the reason. Wait is the core of them: it leaves the newest picture in shot, its kind in
 * last and, when it gives up, the reason in failure. Stages read these right after waiting,
 * because the next Wait, WaitFor or Pause overwrites them.
 */
#include "DriveMatch.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace DriveScreen;

namespace {
// Indexed by move number, as kHands is in Round. OpponentMove relies on this order: each hand
// beats the one before it, and rock beats scissors round the end.
const char* const kMoves[4] = {"none", "rock", "paper", "scissors"};

// The monotonic clock keeps the limits right when the system time is set during a run.
long long NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// The opponent's move, from the own move and the round's result.
int OpponentMove(int own, int result)
{
    // The result is seen from the own side: above 0 won, below 0 lost. With rock (1), a win means
    // scissors (3) and a loss means paper (2).
    if (result == 0) return own;
    const int beaten = own == 1 ? 3 : own - 1;   // what own beats
    const int beats = own == 3 ? 1 : own + 1;    // what beats own
    return result > 0 ? beaten : beats;
}

// A share of sampled pixels that differ: a new scene rather than animation.
bool NewScene(const XScreenshot& a, const XScreenshot& b)
{
    // Also covers the start of a run, when nothing has been saved yet and the other picture is
    // empty.
    if (a.rgb.size() != b.rgb.size()) return true;
    size_t differ = 0, sampled = 0;
    // Three bytes make a pixel, so this step reads each 37th pixel and stays aligned to its red
    // byte.
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3 * 37) {
        sampled++;
        const int d = abs(a.rgb[i] - b.rgb[i]) + abs(a.rgb[i + 1] - b.rgb[i + 1]) + abs(a.rgb[i + 2] - b.rgb[i + 2]);
        differ += d > 60 ? 1 : 0;
    }
    // More than a quarter must differ. An 800 by 480 picture gives 10379 samples, so 2595 of them
    // make a new scene.
    return differ * 4 > sampled;
}

// Black between two screens.
bool Dark(const XScreenshot& a)
{
    size_t dark = 0, sampled = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3 * 37, sampled++)
        dark += a.rgb[i] + a.rgb[i + 1] + a.rgb[i + 2] < 40 ? 1 : 0;
    // Up to 3 percent may be brighter, so a few lit pixels do not hide a black screen. An empty
    // picture is not dark, as 0 > 0 fails.
    return dark * 100 > sampled * 97;
}
}

DriveMatch::DriveMatch(const Options& o) : options(o)
{
    if (options.email.empty()) options.email = options.name + "@example.org";
    // slow multiplies the limits of the waits, so a value below 1 would make them run out at once.
    if (options.slow < 1) options.slow = 1;
}

void DriveMatch::Say(const std::string& line) const
{
    printf("%s\n", line.c_str());
    // Flushed line by line so that progress shows at once when the output goes to a pipe or a
    // file.
    fflush(stdout);
}

// Takes a fresh picture, since shot may be older than the failure, and returns 1 for the stage to
// hand on. If the capture fails, the reason is still printed.
int DriveMatch::Fail(const std::string& why)
{
    failure = why;
    XScreenshot now;
    if (display.Capture(now)) Save(now, "failed");
    Say("failed: " + why + " (last screen: " + Name(last) + ")");
    return 1;
}

void DriveMatch::Save(const XScreenshot& picture, const std::string& tag)
{
    char path[4096];
    // The counter goes up before use, so names start at 01 and sort in the order the pictures were
    // taken.
    snprintf(path, sizeof path, "%s/%02d-%s.png", options.folder.c_str(), ++pictures, tag.c_str());
    if (!picture.Save(path)) fprintf(stderr, "tarrow-drive: could not save %s\n", path);
    // Kept even if the file could not be written: Start compares new scenes with this copy.
    saved = picture;
}

// Three things end the wait early or late: the whole run's deadline, the loss of the window, and
// its own limit. A failed capture is not an error; the next turn tries again.
bool DriveMatch::Wait(const std::string& tag, int ms, const Until& done)
{
    const long long end = NowMs() + (long long)ms * options.slow;
    for (;;) {
        const long long now = NowMs();
        if (now > deadline) { failure = "the whole run took too long"; return false; }
        if (!display.ProgramWindowShown()) { failure = "the program's window is gone"; return false; }
        if (display.Capture(shot)) {
            // Any changed byte counts here, unlike in NewScene, and these pictures have their own
            // counter.
            if (options.all && shot.rgb != previous.rgb) {
                char path[4096];
                snprintf(path, sizeof path, "%s/all/%05d.png", options.folder.c_str(), ++changes);
                shot.Save(path);
            }
            previous = shot;
            // Set before done is asked, so that after a timeout Fail can still name the screen
            // that was showing.
            last = Recognise(shot);
            if (done(last, shot)) {
                if (!tag.empty()) Save(shot, tag);
                return true;
            }
        }
        // Tested after the capture, with the time taken before it, so even a very short limit gets
        // one look at the screen.
        if (now > end) { failure = "timed out"; return false; }
        usleep(100000);
    }
}

bool DriveMatch::WaitFor(Kind kind, const std::string& tag, int ms)
{
    return Wait(tag, ms, [kind](Kind k, const XScreenshot&) { return k == kind; });
}

// The condition never holds, so this lasts its full time, times slow, unless the run ends. Unlike
// a plain sleep it keeps capturing, which is why callers can save shot straight afterwards.
void DriveMatch::Pause(int ms)
{
    Wait("", ms, [](Kind, const XScreenshot&) { return false; });
}

int DriveMatch::Run()
{
    // Set before any stage, as Start and Wait both compare with it.
    deadline = NowMs() + (long long)options.timeoutSeconds * 1000;
    // The result is not checked, so a folder left from an earlier run is used again.
    mkdir(options.folder.c_str(), 0755);
    if (options.all) mkdir((options.folder + "/all").c_str(), 0755);
    if (!display.Open(options.display)) return Fail(display.Error());
    int status = Start();
    // Start ends on one of two screens. The game menu means that the program was already logged
    // in, so only the welcome is left; the registration path reaches Welcome by itself through
    // LoggedIn.
    if (!status) status = last == GAME_MENU ? Welcome() : Register();
    if (!status) status = Lobby();
    if (!status) status = Match();
    if (!status) status = Leave();
    if (status) return status;
    Say("screenshots in " + options.folder + " (" + std::to_string(pictures) + " pictures)");
    return 0;
}

int DriveMatch::Start()
{
    const long long end = NowMs() + 60000LL * options.slow;
    // Polled by hand because Wait treats a missing window as a failure, while here it is still to
    // come.
    while (!display.ProgramWindowShown()) {
        if (NowMs() > end || NowMs() > deadline) return Fail("the program's window did not appear");
        usleep(100000);
    }
    // Splash, intro and title: a picture of each new scene until the login screen.
    Say("the program's window is up; waiting for its login screen");
    // The condition also takes pictures as a side effect. Save replaces saved, so each new scene
    // is compared with the last one kept, and small animation within a scene adds no files.
    const bool reached = Wait("", 120000, [this](Kind k, const XScreenshot& s) {
        if (k == LOGIN_START || k == GAME_MENU) return true;
        if (k == UNKNOWN && !Dark(s) && NewScene(s, saved)) Save(s, "start");
        return false;
    });
    if (!reached) return Fail(failure + " waiting for the login screen");
    if (last == GAME_MENU) {
        Say("logged in at once: a login remembered from an earlier run");
        return 0;
    }
    Save(shot, "login");
    Say("login screen");
    return 0;
}

int DriveMatch::Steps(std::initializer_list<Step> steps)
{
    for (const Step& step : steps) {
        display.Tap(step.tap.x, step.tap.y);
        if (!WaitFor(step.next, "", 20000)) return Fail(failure + " waiting for the " + Name(step.next));
    }
    return 0;
}

void DriveMatch::Fill(Point first, const std::string& a, Point second, const std::string& b, const std::string& tag)
{
    display.Tap(first.x, first.y);
    display.Type(a);
    display.Tap(second.x, second.y);
    display.Type(b);
    // Gives the typed text time to appear and refreshes shot for the picture.
    Pause(400);
    Save(shot, tag);
}

// The way back depends on the page the box covers: two taps from the e-mail page, three from the
// account page. LogIn then uses the current name and password, so the existing account must have
// the same pair.
int DriveMatch::Taken(const std::string& what, std::initializer_list<Step> back)
{
    Pause(300);
    Save(shot, "message-" + what + "-taken");
    Say("the " + what + " is taken (an earlier run): logging in to that account instead");
    if (Steps(back)) return 1;
    return LogIn();
}

int DriveMatch::Register()
{
    if (Steps({{kCreateAccount, REGISTER_EMAIL}})) return 1;
    display.Tap(kEmail.x, kEmail.y);
    display.Type(options.email);
    display.Tap(kAgree.x, kAgree.y);
    Pause(400);
    Save(shot, "registration-email");
    Say("registration: e-mail " + options.email + ", terms agreed");
    display.Tap(kNext.x, kNext.y);
    // The message box is accepted as an answer too, so a taken e-mail is dealt with at once
    // instead of after the full limit.
    if (!Wait("", 20000, [](Kind k, const XScreenshot&) { return k == REGISTER_ACCOUNT || k == MESSAGE_BOX; }))
        return Fail(failure + " waiting for the e-mail check");
    if (last == MESSAGE_BOX) return Taken("e-mail", {{kMessageOk, REGISTER_EMAIL}, {kEmailBack, LOGIN_START}});
    Fill(kNewName, options.name, kNewPassword, options.password, "registration-account");
    Say("registration: player " + options.name);
    display.Tap(kCreate.x, kCreate.y);
    if (!Wait("", 20000, [](Kind k, const XScreenshot&) { return k == REGISTER_DONE || k == MESSAGE_BOX; }))
        return Fail(failure + " waiting for the registration's answer");
    if (last == MESSAGE_BOX)
        return Taken("name", {{kMessageOk, REGISTER_ACCOUNT}, {kAccountBack, REGISTER_EMAIL}, {kEmailBack, LOGIN_START}});
    Pause(300);
    Save(shot, "registration-done");
    Say("account registered");
    if (Steps({{kDoneLogIn, LOGIN_FORM}})) return 1;
    Save(shot, "login-form");
    // Nothing is typed here, unlike in LogIn: this step counts on the form already holding the new
    // account's name and password.
    display.Tap(kFormLogIn.x, kFormLogIn.y);
    return LoggedIn();
}

int DriveMatch::LogIn()
{
    if (Steps({{kLogIn, LOGIN_FORM}})) return 1;
    Fill(kFormName, options.name, kFormPassword, options.password, "login-form");
    display.Tap(kFormLogIn.x, kFormLogIn.y);
    return LoggedIn();
}

// Both ways of logging in end here, right after the tap that submits the form.
int DriveMatch::LoggedIn()
{
    Say("logging in as " + options.name);
    if (!Wait("", 30000, [](Kind k, const XScreenshot&) { return k == GAME_MENU || k == MESSAGE_BOX; }))
        return Fail(failure + " waiting for the game menu after the login (a name taken with another password?)");
    if (last == MESSAGE_BOX) return Fail("the login was answered with a message box");
    Say("logged in: the game menu");
    return Welcome();
}

int DriveMatch::Welcome()
{
    // The welcome toast slides in over the menu and goes again: its picture
    // is the one with the most of its text.
    XScreenshot toast;
    // most starts at the threshold that detects the toast, and still counts pictures since the
    // text last grew.
    int most = 40, still = 0;
    // No toast within the limit is not a failure; the run goes on to the plain menu.
    if (Wait("", 5000, [](Kind k, const XScreenshot& s) { return k == GAME_MENU && ToastText(s) > 40; })) {
        Wait("", 2500, [&](Kind k, const XScreenshot& s) {
            if (k != GAME_MENU) return false;
            // A rise restarts the count, while an equal amount only replaces the picture, so the
            // latest of the fullest is kept. With counts 50, 80, 80, 80, 80, 80, 80 the wait ends
            // at the sixth 80.
            if (ToastText(s) > most) still = 0;
            if (ToastText(s) >= most) { most = ToastText(s); toast = s; }
            return ++still > 5;   // it rose no further: all in
        });
        if (!toast.rgb.empty()) Save(toast, "game-menu-welcome");
        // A tap on the box sends it away at once.
        display.Tap(kToast.x, kToast.y);
        Say("the welcome toast");
    }
    // Asks for no toast text at all, so that the next taps and the saved picture meet the bare
    // menu.
    if (!Wait("game-menu", 15000, [](Kind k, const XScreenshot& s) { return k == GAME_MENU && ToastText(s) == 0; }))
        return Fail(failure + " waiting for the toast to go");
    return 0;
}

int DriveMatch::Lobby()
{
    display.Tap(kEmblem.x, kEmblem.y);
    if (!WaitFor(LOBBY, "", 10000)) return Fail(failure + " waiting for the lobby overlay");
    Pause(1500);   // the player list fills in
    Save(shot, "lobby");
    Say("lobby overlay opened");
    // The same point opens and closes the overlay, so it must be tapped only once the lobby has
    // been recognised.
    display.Tap(kEmblem.x, kEmblem.y);
    if (!WaitFor(GAME_MENU, "", 10000)) return Fail(failure + " waiting for the game menu after the lobby");
    Say("lobby overlay closed");
    return 0;
}

int DriveMatch::Match()
{
    display.Tap(kPlay.x, kPlay.y);
    // A quick match may skip the search screen between two captures, so the page after it is
    // accepted as well.
    if (!Wait("", 10000, [](Kind k, const XScreenshot&) { return k == FINDING_PLAYER || k == GET_READY; }))
        return Fail(failure + " waiting for the search after Play");
    if (last == FINDING_PLAYER) {
        Save(shot, "finding-player");
        Say("finding a player");
    }
    // If "Get Ready!" was already seen, this normally passes with its first capture. The choice is
    // accepted in case that page was missed, and then its picture is left out.
    if (!Wait("", 40000, [](Kind k, const XScreenshot&) { return k == GET_READY || k == CHOOSE; }))
        return Fail(failure + " waiting for an opponent");
    if (last == GET_READY) Save(shot, "round1-get-ready");
    Say("match found");
    int own = 0, opponent = 0;
    // Round adds to both scores. A tie changes neither, so the limit of 30 rounds is what stops an
    // endless run of ties.
    for (int round = 1; own < 3 && opponent < 3; round++) {
        if (round > 30) return Fail("no winner after 30 rounds");
        if (Round(round, own, opponent)) return 1;
    }
    if (!Wait("winner", 15000, [](Kind k, const XScreenshot&) { return k == WINNER; }))
        return Fail(failure + " waiting for the winner page");
    // Read before the wait for the menu replaces shot.
    const int shown = WinnerResult(shot);
    Say(std::string("winner page: ") + (own == 3 ? "you won " : "you lost ") + std::to_string(own) + "-" +
        std::to_string(opponent));
    // Checks the counted rounds against the page: 3 wins must show 1 and anything else -1, so an
    // unreadable page (2) fails as well.
    if (shown != (own == 3 ? 1 : -1)) return Fail("the winner page shows another result than the rounds");
    if (!WaitFor(GAME_MENU, "game-menu-after-match", 15000)) return Fail(failure + " waiting for the game menu after the match");
    Say("back in the game menu");
    return 0;
}

int DriveMatch::Round(int round, int& own, int& opponent)
{
    const std::string prefix = "round" + std::to_string(round);
    // "Get Ready!" shows for 1.5 s; a slow capture may see the choice first.
    if (!Wait("", 20000, [](Kind k, const XScreenshot&) { return k == GET_READY || k == CHOOSE; }))
        return Fail(failure + " waiting for round " + std::to_string(round));
    if (!WaitFor(CHOOSE, round == 1 ? prefix + "-choose" : "", 20000))
        return Fail(failure + " waiting for the choice of round " + std::to_string(round));
    // Rock, paper, scissors in turn; the second tap on a hand confirms it.
    const int move = 1 + (round - 1) % 3;
    // The move follows from the round number: rounds 1, 2 and 3 give 1, 2 and 3, and round 4 gives
    // 1 + 3 % 3 = 1, rock again.
    display.Tap(kHands[move].x, kHands[move].y);
    usleep(150000);
    display.Tap(kHands[move].x, kHands[move].y);
    if (!WaitFor(SHOWDOWN, "", 30000)) return Fail(failure + " waiting for the showdown of round " + std::to_string(round));
    // The result settles in (the bursts fade); a slow capture may find the next page instead.
    const XScreenshot first = shot;
    // The first showdown picture was copied above because this pause overwrites shot.
    Pause(200);
    const XScreenshot& showdown = last == SHOWDOWN ? shot : first;
    // Without a clear glow on one side this is 0, which counts as a tie.
    const int result = RoundResult(showdown);
    Save(showdown, prefix + "-showdown");
    own += result > 0 ? 1 : 0;
    opponent += result < 0 ? 1 : 0;
    Say("round " + std::to_string(round) + ": " + kMoves[move] + " vs " + kMoves[OpponentMove(move, result)] + ", " +
        (result > 0 ? "won" : result < 0 ? "lost" : "tie") + " (" + std::to_string(own) + "-" + std::to_string(opponent) + ")");
    return 0;
}

int DriveMatch::Leave()
{
    display.Tap(kExit.x, kExit.y);
    if (!WaitFor(LOGIN_START, "logged-out", 15000)) return Fail(failure + " waiting for the login screen after Exit");
    Say("logged out: the login screen");
    display.Tap(kQuit.x, kQuit.y);
    const long long end = NowMs() + 20000LL * options.slow;
    // Here the window's end is the goal, so this loop stands in for Wait, which would report it as
    // a failure.
    while (display.ProgramWindowShown()) {
        if (NowMs() > end) return Fail("the program's window stayed after Quit");
        usleep(100000);
    }
    Say("the program closed");
    return 0;
}
