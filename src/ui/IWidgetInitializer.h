#ifndef TARROW_UI_IWIDGETINITIALIZER_H
#define TARROW_UI_IWIDGETINITIALIZER_H

#include "graphics/TarrowRect.h"

class CWidget;
class IWidgetHost;

// A link that a layout build can only make once the whole tree exists (a page
// button and its page view). The builder runs Initialize with the build's
// root after the last element, then Release and delete.
class IWidgetInitializer {
public:
    IWidgetInitializer() : application(nullptr), rect{ 0, 0, 0, 0 } {}
    // The result is not looked at.
    virtual int Initialize(CWidget* root) = 0;
    virtual ~IWidgetInitializer() {}
    virtual void SetContext(IWidgetHost* app, const CTarrowRect& r)
    {
        application = app;
        rect = r;
    }
    virtual void Release() {}

protected:
    IWidgetHost* application;
    CTarrowRect rect;
};

#endif
