/*
 * Holds one value at a time: a setter resets the four value fields through ClearValues, then
 * records its type tag and value, so nothing from an earlier type stays readable.
 */
#include "client/VorlSettingsEntry.h"

// Leaves type and name alone; the setters assign type right after.
void CVorlSettingsEntry::ClearValues()
{
    intValue = 0;
    boolValue = 0;
    stringValue.Empty();
    floatValue = 0.0f;
}

void CVorlSettingsEntry::SetInt(int value)
{
    ClearValues();
    type = VORL_SETTING_INT;
    intValue = value;
}

void CVorlSettingsEntry::SetBool(int value)
{
    ClearValues();
    type = VORL_SETTING_BOOL;
    boolValue = value;
}

void CVorlSettingsEntry::SetString(const CTarrowString& value)
{
    // The value may be this entry's own string.
    CTarrowString copy(value);
    ClearValues();
    type = VORL_SETTING_STRING;
    stringValue = copy;
}

void CVorlSettingsEntry::SetFloat(float value)
{
    ClearValues();
    type = VORL_SETTING_FLOAT;
    floatValue = value;
}
