#ifndef VORL_SERVER_SCRIPT_H
#define VORL_SERVER_SCRIPT_H

#include <stdint.h>
#include <string>
#include <vector>

class CVorlServer;
struct CVorlServerConnection;

/*
===============================================================================

    Scripted lobby for tests: every lobby connection runs the same script,
    one step per line ('#' starts a comment):

        expect N              wait for the client's message number N (pings
                              are answered and skipped unless N is 44); any
                              other message, or none within the script
                              time-out, ends the connection
        send N FIELD...       send message N with the fields in the order
                              given:  iK=INT  lK=INT64  sK="TEXT"  oK=HEX
                              (octets)  nK=INT,INT,...  (INTEGER list)
                              rK=HEX (list field K with this raw content)
        raw HEX               send these bytes as they are
        sleep MS              wait
        close                 close the connection once sent

    Every step is logged; a script that ran to its end leaves the
    connection open.

===============================================================================
*/
class CVorlServerScript {
public:
    // 1, or 0 with the line and the fault in error.
    int Load(const std::string& path, std::string& error);

    void Begin(CVorlServer& server, CVorlServerConnection& c);
    void OnMessage(CVorlServer& server, CVorlServerConnection& c, const uint8_t* bytes, int size);
    void Tick(CVorlServer& server, CVorlServerConnection& c);

private:
    struct Step {
        enum { EXPECT, SEND, SLEEP, CLOSE } kind;
        int number = 0;
        int line = 0;
        std::vector<uint8_t> bytes;
    };
    void Run(CVorlServer& server, CVorlServerConnection& c);

    std::vector<Step> steps;
};

#endif
