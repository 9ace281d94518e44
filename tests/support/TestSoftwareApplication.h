#ifndef TARROW_TESTS_TESTSOFTWAREAPPLICATION_H
#define TARROW_TESTS_TESTSOFTWAREAPPLICATION_H

#include "app/TarrowApplication.h"
#include "support/TestDisplay.h"
#include "support/TestGLContext.h"

// The owner of surfaces and fonts drawn in software: no window. Fonts build
// their glyph buffers when loaded, so a GL context on the test's Xvfb is made
// current too. One per process; null when the display cannot start.
inline ITarrowApplication* TestSoftwareApplication()
{
    class SoftwareApplication : public ITarrowApplication {
    public:
        void OnFrame() override {}
    };
    static ITarrowApplication* app = nullptr;
    static TestGLContext context;
    if (!app && !TestDisplay::Start().empty() && (context.IsCreated() || context.Create(64, 64)))
        app = new SoftwareApplication();
    return app;
}

#endif
