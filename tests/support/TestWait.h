#ifndef TARROW_TESTS_TESTWAIT_H
#define TARROW_TESTS_TESTWAIT_H

#include <functional>

// Real-time waits for tests that depend on another thread, a socket, a
// server, an X server or a child process. A test waits for the event it
// needs against a deadline that is reached only when the event never comes,
// however busy the machine is; it never counts on a number of frames or a
// sleep being long enough.
namespace TestWait {
// The deadline of a wait for something that is expected to happen (seconds).
constexpr double kSeconds = 30.0;
// Seconds on the monotonic clock.
double Now();
// Calls step() until done() holds, for at most seconds of real time; done()'s last value.
bool Until(const std::function<bool()>& done, const std::function<void()>& step, double seconds = kSeconds);
// The same with a millisecond's sleep as the step.
bool Until(const std::function<bool()>& done, double seconds = kSeconds);
}

#endif
