// Two whole clients, each with its own screen, home and /tmp, in one network
// namespace with the local platform server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "E2EChecks.h"
#include "support/TestProgramRun.h"

namespace {

const int kLimitMs = 40000;

using e2e::IsGameMenu;
using e2e::IsLoginStart;
using e2e::LogIn;
using e2e::PrepareDatabase;
using e2e::Shots;
using e2e::Until;

}

TEST(ProgramTwoClients, BothLogInSideBySide)
{
    const std::string base = std::string(TARROW_BINARY_DIR) + "/e2e-two";
    std::string failed;
    ASSERT_TRUE(PrepareDatabase(base, {"alice", "bobby"}, "secret12", 0, failed)) << failed;

    TestProgramRun::Options first = e2e::ServerRun(base, {"--no-computer"});
    first.ownDisplay = true;
    TestProgramRun a(first);
    const std::string why = a.Start();
    if (!why.empty()) GTEST_SKIP() << why;
    TestProgramRun::Options second;
    second.joinNetwork = &a;
    second.ownDisplay = true;
    TestProgramRun b(second);
    ASSERT_EQ("", b.Start());
    ASSERT_NE(a.DisplayName(), b.DisplayName());

    Shots shotsA("two-a"), shotsB("two-b");
    ASSERT_TRUE(Until(a, shotsA, "start", kLimitMs, IsLoginStart)) << a.ProgramLog();
    ASSERT_TRUE(Until(b, shotsB, "start", kLimitMs, IsLoginStart)) << b.ProgramLog();
    LogIn(a, shotsA, "alice", "secret12");
    // The second screen is untouched by the first's taps.
    EXPECT_TRUE(IsLoginStart(shotsB.all.back()));
    LogIn(b, shotsB, "bobby", "secret12");
    ASSERT_TRUE(Until(a, shotsA, "menu", e2e::kWaitMs, IsGameMenu)) << a.ProgramLog();
    ASSERT_TRUE(Until(b, shotsB, "menu", e2e::kWaitMs, IsGameMenu)) << b.ProgramLog();

    // A restart on the same home comes back to the login screen.
    b.StopProgram();
    ASSERT_EQ("", b.StartProgram());
    ASSERT_TRUE(Until(b, shotsB, "again", kLimitMs, IsLoginStart)) << b.ProgramLog();
}
