#ifndef TARROW_TESTS_TESTDEVICEBUS_H
#define TARROW_TESTS_TESTDEVICEBUS_H

#include <string>
#include <vector>

// A private D-Bus bus for one test program, standing in for the handset's
// system bus: a dbus-daemon of its own (tools/devicebus/bus.conf) and the
// device stand-in service (tools/devicebus/device-standin.py) offering the
// vibrator, browser and SIM methods. StartBus points DBUS_SYSTEM_BUS_ADDRESS
// of this process (and the children it starts) at the private bus; nothing
// outside the process changes. Everything started is stopped at exit.
namespace TestDeviceBus {

struct Options {
    bool answerImei = true;          // get_imei answers imei, else the error imeiError
    std::string imei = "356938035643809";
    std::string imeiError = "com.nokia.phone.SIM.Error.NotAvailable";
    int delayMs = 0;                 // every answer held back this long
};

// One recorded call: the method name and its string arguments' bytes.
struct Call {
    std::string method;
    std::vector<std::string> args;
};

// The bus address, or "" when the daemon could not be started. Started once.
const std::string& StartBus();
// Starts the stand-in (stopping one already running) on the private bus,
// starting the bus when needed; true once it owns its names.
bool StartService(const Options& options = Options());
void StopService();
// Every call the stand-in recorded since it started or ClearCalls, in order.
std::vector<Call> Calls();
// The calls of one method.
std::vector<Call> Calls(const std::string& method);
void ClearCalls();
// Stops the stand-in and the bus, and points DBUS_SYSTEM_BUS_ADDRESS at a
// socket that does not exist: every connection then fails.
void UseNoBus();
void Stop();
}

#endif
