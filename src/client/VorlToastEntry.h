#ifndef TARROW_CLIENT_VORLTOASTENTRY_H
#define TARROW_CLIENT_VORLTOASTENTRY_H

#include "core/TarrowString.h"

class CTarrowSurface;

// One queued toast message; 0 seconds or less means the toast's default.
class CVorlToastEntry {
public:
    CVorlToastEntry() : icon(nullptr), seconds(0.0f) {}

    CTarrowSurface* icon;   // not owned; null for the default icon
    CTarrowString text;
    float seconds;
};

#endif
