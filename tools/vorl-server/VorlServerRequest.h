#ifndef VORL_SERVER_REQUEST_H
#define VORL_SERVER_REQUEST_H

#include <stdint.h>
#include <string>
#include <vector>

#include "VorlServerMessages.h"

/*
===============================================================================

    One client message, read with the server's own tables of the fields the
    client writes.

    Messages are read keyed: every field the table names is taken by its
    number wherever it stands, fields the table does not name are stepped
    over whole, and a named field of the wrong shape (a list where a value
    belongs, an INTEGER of more than four bytes, a value running past the
    message) makes the whole message malformed. Missing fields read as 0,
    "" or empty.

===============================================================================
*/

enum VorlServerFieldType { VSF_INT, VSF_INT64, VSF_STRING, VSF_OCTETS, VSF_INT_LIST };

const int VSM_MAX_FIELDS = 17;

// One decoded client message.
class CVorlServerRequest {
public:
    // 1 decoded; 4 a message the tables do not hold (number still set);
    // 0 malformed. bytes holds one whole element of size bytes.
    int Decode(const uint8_t* bytes, int size);

    int GetNumber() const { return number; }
    const char* GetName() const;
    bool Has(int field) const { return field >= 0 && field < VSM_MAX_FIELDS && present[field]; }
    int Int(int field) const { return Has(field) ? (int)ints[field] : 0; }
    uint64_t Int64(int field) const { return Has(field) ? (uint64_t)ints[field] : 0; }
    // UTF-8 (VorlServerText::FromWire).
    const std::string& Text(int field) const;
    // Octets of the message (valid while its bytes are).
    const uint8_t* Octets(int field, int& size) const;
    const std::vector<int>& List(int field) const;

private:
    int number = -1;
    int spec = -1;
    bool present[VSM_MAX_FIELDS] = {};
    int64_t ints[VSM_MAX_FIELDS] = {};
    std::string texts[VSM_MAX_FIELDS];
    const uint8_t* octets[VSM_MAX_FIELDS] = {};
    int octetSizes[VSM_MAX_FIELDS] = {};
    std::vector<int> lists[VSM_MAX_FIELDS];
};

#endif
