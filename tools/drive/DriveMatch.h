#ifndef TARROW_TOOLS_DRIVEMATCH_H
#define TARROW_TOOLS_DRIVEMATCH_H

#include <functional>
#include <initializer_list>
#include <string>

#include "DriveDisplay.h"
#include "DriveScreen.h"

/*
===============================================================================

    One scripted match through the program, as a player would play it:
    the account registered on the registration pages (or, when its e-mail
    or name is taken, logged in), the game menu, the lobby overlay opened
    and closed, a quick match to three round wins, then Exit and Quit.

    Every step prints a line; every screen reached is saved as a numbered
    PNG in the folder. Each wait has its own limit, and the whole run one
    more; the first one missed ends the run with its reason.

===============================================================================
*/
class DriveMatch {
public:
    struct Options {
        std::string display;
        std::string folder;             // the pictures
        std::string name = "player";
        std::string password = "secret12";
        std::string email;              // default: NAME@example.org
        int timeoutSeconds = 300;       // the whole run
        int slow = 1;                   // every wait's limit times this
        bool all = false;               // also every changed picture, in FOLDER/all
    };

    explicit DriveMatch(const Options& options);
    // 0 when the match was played to its end and the program closed; 1 otherwise.
    int Run();

private:
    typedef std::function<bool(DriveScreen::Kind, const XScreenshot&)> Until;

    // Polls the display until done holds, within ms (times slow); the picture
    // that held is in shot, and saved under tag unless tag is empty.
    bool Wait(const std::string& tag, int ms, const Until& done);
    bool WaitFor(DriveScreen::Kind kind, const std::string& tag, int ms);
    void Pause(int ms);
    void Save(const XScreenshot& picture, const std::string& tag);
    void Say(const std::string& line) const;
    int Fail(const std::string& why);

    // Taps, each followed by the screen it leads to.
    struct Step {
        DriveScreen::Point tap;
        DriveScreen::Kind next;
    };
    int Steps(std::initializer_list<Step> steps);
    // Two text fields filled in, then a picture.
    void Fill(DriveScreen::Point first, const std::string& a, DriveScreen::Point second, const std::string& b,
              const std::string& tag);
    // A message box that the e-mail or the name is taken: back to the login.
    int Taken(const std::string& what, std::initializer_list<Step> back);

    int Start();
    int Register();
    int LogIn();
    int LoggedIn();
    int Welcome();   // the game menu's welcome toast
    int Lobby();
    int Match();
    int Round(int round, int& own, int& opponent);
    int Leave();

    Options options;
    DriveDisplay display;
    XScreenshot shot, saved, previous;
    DriveScreen::Kind last = DriveScreen::UNKNOWN;
    int pictures = 0, changes = 0;
    long long deadline = 0;
    std::string failure;
};

#endif
