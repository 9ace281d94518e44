#ifndef TARROW_CLIENT_VORLSETTINGSENTRY_H
#define TARROW_CLIENT_VORLSETTINGSENTRY_H

#include <stdint.h>

#include "core/TarrowString.h"

// Value types of a settings entry, as stored in "stats.dat".
enum {
    VORL_SETTING_INT = 0,
    VORL_SETTING_BOOL = 1,
    VORL_SETTING_STRING = 2,
    VORL_SETTING_FLOAT = 3
};

// One typed value of the settings store. Each setter sets the type and its
// own value and clears the other three; readers take the field of the type
// they expect without checking the type.
class CVorlSettingsEntry {
public:
    CVorlSettingsEntry() : type(VORL_SETTING_INT), intValue(0), boolValue(0), floatValue(0.0f) {}

    void SetInt(int value);
    void SetBool(int value);   // kept as given; readers test it for non-zero
    void SetString(const CTarrowString& value);
    void SetFloat(float value);

    int GetInt() const { return intValue; }
    int GetBool() const { return boolValue; }
    const CTarrowString& GetString() const { return stringValue; }
    float GetFloat() const { return floatValue; }

    int32_t type;
    CTarrowString name;
    int32_t intValue;
    int32_t boolValue;
    CTarrowString stringValue;
    float floatValue;

private:
    void ClearValues();
};

#endif
