/*
 * Turns a script file into a list of steps and walks each connection through it. Load fills the
 * list, which the connections share, while each connection keeps its own step index and waiting
 * times. Begin starts at the first step, and Run goes on until a step has to wait. A wait for a
 * message ends in OnMessage and a sleep ends through Tick, which also ends connections that waited
 * too long.
 */
#include "VorlServerScript.h"

#include <stdio.h>
#include <stdlib.h>

#include "core/TarrowString.h"
#include "net/VorlElement.h"
#include "VorlServer.h"
#include "VorlServerText.h"

namespace {

// Splits a line at blanks outside quotes. A quote may open in the middle of a token, so s3="a b"
// is the one token s3=a b. ok turns false when a quote is still open at the end of the line.
std::vector<std::string> Tokens(const std::string& line, bool& ok)
{
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    ok = true;
    for (size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            if (ch == '\\' && i + 1 < line.size()) {
                // Inside quotes a backslash takes the next character as it is, so \" is a quote
                // and \n is just the letter n.
                cur += line[++i];
            } else if (ch == '"') {
                quoted = false;
            } else {
                cur += ch;
            }
        } else if (ch == '"') {
            // Marking the token as begun here lets "" count as an empty token instead of
            // vanishing.
            quoted = any = true;
        } else if (ch == '#') {
            break;
        } else if (ch == ' ' || ch == '\t' || ch == '\r') {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += ch;
            any = true;
        }
    }
    if (quoted) ok = false;
    if (any) out.push_back(cur);
    return out;
}

// Blanks and colons may separate the digits: 0A:ff gives the bytes 10 and 255. Bytes are added to
// what out already has, and an empty text adds none and succeeds.
bool Hex(const std::string& text, std::vector<uint8_t>& out)
{
    std::string digits;
    for (char ch : text)
        if (ch != ' ' && ch != ':') digits += ch;
    if (digits.size() % 2) return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = digits.substr(i, 2);
        const long v = strtol(pair.c_str(), &end, 16);
        // strtol stops at the first character that is no hex digit, so an end short of the
        // terminator means a bad pair.
        if (!end || *end) return false;
        out.push_back((uint8_t)v);
    }
    return true;
}

bool Number(const std::string& text, long long& v)
{
    char* end = nullptr;
    // Base 0 goes by the prefix: 0x10 is 16, 010 is 8 and 10 is 10. The whole text has to be used
    // up, so 12x is refused.
    v = strtoll(text.c_str(), &end, 0);
    return !text.empty() && end && !*end;
}

// One field token of a send step into the writer.
bool Field(const std::string& token, CVorlElementWriter& w)
{
    const size_t eq = token.find('=');
    // A token is a type letter, at least one character of field number, then '='. The first '='
    // splits it, so s3=a=b has the value a=b, and s3= an empty one.
    if (token.size() < 3 || eq == std::string::npos || eq < 2) return false;
    long long field = 0;
    if (!Number(token.substr(1, eq - 1), field) || field < 0 || field > 30) return false;
    const std::string value = token.substr(eq + 1);
    const int f = (int)field;
    long long v = 0;
    std::vector<uint8_t> bytes;
    switch (token[0]) {
    case 'i':
        if (!Number(value, v)) return false;
        w.IntegerField(f, (int)v);
        return true;
    case 'l':
        if (!Number(value, v)) return false;
        w.Integer64Field(f, (uint64_t)v);
        return true;
    case 's':
        w.StringField(f, VorlServerText::ToWire(value));
        return true;
    case 'o':
        if (!Hex(value, bytes)) return false;
        w.OctetsField(f, bytes.data(), (int)bytes.size());
        return true;
    case 'n': {
        std::vector<int> list;
        size_t at = 0;
        // An empty value gives an empty list. 1,2 and 1,2, both give two numbers, while 1,,2 is
        // refused because Number takes no empty piece.
        while (at < value.size()) {
            size_t comma = value.find(',', at);
            if (comma == std::string::npos) comma = value.size();
            if (!Number(value.substr(at, comma - at), v)) return false;
            list.push_back((int)v);
            at = comma + 1;
        }
        w.IntegerListField(f, list.data(), (int)list.size());
        return true;
    }
    case 'r':
        if (!Hex(value, bytes)) return false;
        // The head byte and the length are written here, and the content follows unchecked, so a
        // script can send list content that the other field types would not produce.
        w.Byte(VorlElement::LIST_FIELD | f);
        w.Length((int)bytes.size());
        for (uint8_t b : bytes) w.Byte(b);
        return true;
    default:
        return false;
    }
}

}  // namespace

int CVorlServerScript::Load(const std::string& path, std::string& error)
{
    FILE* f = fopen(path.c_str(), "r");
    if (!f) {
        error = "cannot read the script " + path;
        return 0;
    }
    char buffer[8192];
    int lineNumber = 0;
    while (fgets(buffer, sizeof buffer, f)) {
        ++lineNumber;
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        bool ok = true;
        const std::vector<std::string> t = Tokens(line, ok);
        // Blank lines and pure comments make no step, but they are counted, so the line numbers in
        // errors and logs match the file.
        if (t.empty() && ok) continue;
        Step s;
        s.line = lineNumber;
        long long n = 0;
        if (ok && t[0] == "expect" && t.size() == 2 && Number(t[1], n)) {
            s.kind = Step::EXPECT;
            s.number = (int)n;
        } else if (ok && t[0] == "sleep" && t.size() == 2 && Number(t[1], n) && n >= 0) {
            s.kind = Step::SLEEP;
            s.number = (int)n;
        } else if (ok && t[0] == "close" && t.size() == 1) {
            s.kind = Step::CLOSE;
        } else if (ok && t[0] == "raw" && t.size() >= 2) {
            s.kind = Step::SEND;
            // The bytes of all tokens are joined in order, so long content can be split by blanks.
            for (size_t i = 1; ok && i < t.size(); ++i) ok = Hex(t[i], s.bytes);
        } else if (ok && t[0] == "send" && t.size() >= 2 && Number(t[1], n) && n >= 0 && n <= 127) {
            s.kind = Step::SEND;
            s.number = (int)n;
            // Run twice, once to measure and once to write, so it must write the same fields each
            // time. A bad field clears ok, which is looked at after the measuring pass.
            auto content = [&](CVorlElementWriter& w) {
                for (size_t i = 2; i < t.size(); ++i)
                    if (!Field(t[i], w)) ok = false;
            };
            const int size = CVorlElementWriter::Message(nullptr, 0, (int)n, content);
            if (ok && size > 0) {
                s.bytes.resize((size_t)size);
                // The second pass has to fill exactly the size measured, or the step is refused.
                ok = CVorlElementWriter::Message(s.bytes.data(), size, (int)n, content) == size;
            } else {
                ok = false;
            }
        } else {
            ok = false;
        }
        if (!ok) {
            fclose(f);
            error = path + ":" + std::to_string(lineNumber) + ": cannot read this step";
            return 0;
        }
        steps.push_back(s);
    }
    fclose(f);
    return 1;
}

// Steps before the first wait run at once, so a script that opens with send speaks before the
// client has sent anything.
void CVorlServerScript::Begin(CVorlServer& server, CVorlServerConnection& c)
{
    c.scriptStep = 0;
    c.hello = true;
    server.log.Line("connection %d: script begins (%d steps)", c.id, (int)steps.size());
    Run(server, c);
}

void CVorlServerScript::Run(CVorlServer& server, CVorlServerConnection& c)
{
    while (!c.dead && c.scriptStep < steps.size()) {
        const Step& s = steps[c.scriptStep];
        switch (s.kind) {
        case Step::EXPECT:
            // Set only when no wait is running (0), so the time-out counts from the moment the
            // step was reached.
            if (c.scriptWaitSince == 0) c.scriptWaitSince = server.Now();
            return;
        case Step::SLEEP:
            if (c.scriptSleepUntil == 0) {
                // The first visit sets the deadline and leaves, so even sleep 0 waits for a later
                // Tick. A sleep of 500 ends 0.5 seconds from now.
                c.scriptSleepUntil = server.Now() + s.number / 1000.0;
                return;
            }
            if (server.Now() < c.scriptSleepUntil) return;
            // Back to 0, or the next sleep step would take this old deadline for its own and end
            // at once.
            c.scriptSleepUntil = 0;
            break;
        case Step::SEND:
            server.Send(c, s.bytes);
            break;
        case Step::CLOSE:
            server.log.Line("connection %d: script closes (line %d)", c.id, s.line);
            server.CloseAfterFlush(c, "script closed");
            // Moving past the last step keeps Tick from doing anything more for this connection
            // while it is being flushed.
            c.scriptStep = steps.size();
            return;
        }
        ++c.scriptStep;
    }
}

void CVorlServerScript::OnMessage(CVorlServer& server, CVorlServerConnection& c, const uint8_t* bytes, int size)
{
    const int number = VorlElement::ReadMessageTag(bytes, size);
    const bool expecting = c.scriptStep < steps.size() && steps[c.scriptStep].kind == Step::EXPECT;
    // Pings are handled before the step is looked at, so they are answered during a sleep and
    // after the script's end too, and leave the time-out running. A step that expects 44 takes the
    // ping itself, and it is not echoed.
    if (number == 44 && !(expecting && steps[c.scriptStep].number == 44)) {
        if (size >= 5 && bytes[size - 1] == 0xFF) {
            std::vector<uint8_t> echo(bytes, bytes + size);
            server.Send(c, echo);
        }
        return;
    }
    // A message that comes during a sleep or after the last step is logged and dropped; it is no
    // mismatch and is not kept for a later expect.
    if (!expecting) {
        server.log.Line("connection %d: script ignores message %d", c.id, number);
        return;
    }
    const Step& s = steps[c.scriptStep];
    if (number != s.number) {
        server.log.Line("connection %d: script line %d expected message %d, got %d", c.id, s.line, s.number, number);
        server.Kill(c, "script mismatch");
        return;
    }
    server.log.Line("connection %d: script line %d got message %d", c.id, s.line, number);
    // The wait is cleared before moving on, so that the next expect step starts its own time.
    c.scriptWaitSince = 0;
    ++c.scriptStep;
    Run(server, c);
}

void CVorlServerScript::Tick(CVorlServer& server, CVorlServerConnection& c)
{
    if (c.scriptStep >= steps.size()) return;
    const Step& s = steps[c.scriptStep];
    if (s.kind == Step::SLEEP) {
        // Run compares the deadline itself, so calling it too early changes nothing.
        Run(server, c);
    } else if (s.kind == Step::EXPECT && c.scriptWaitSince > 0 &&
               server.Now() - c.scriptWaitSince > server.options.scriptTimeout) {
        server.log.Line("connection %d: script line %d timed out waiting for message %d", c.id, s.line, s.number);
        server.Kill(c, "script time-out");
    }
}
