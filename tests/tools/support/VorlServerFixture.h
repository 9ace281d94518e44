#ifndef TARROW_TESTS_VORLSERVERFIXTURE_H
#define TARROW_TESTS_VORLSERVERFIXTURE_H

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestDirs.h"
#include "VorlTestClient.h"
#include "VorlTestServer.h"

// A fresh server per test, in a folder of its own, with a fast computer
// opponent unless the test starts it with other arguments. A player's wait
// after a match that did not start is short, unless the test sets its own
// --refused-wait (a later option wins).
class VorlServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';  // parameterised tests: one folder, not a path
        folder = TestDirs::Path(name);
        mkdir(folder.c_str(), 0700);
        // A repeated run of the test starts without the last run's accounts.
        VorlTestClearFolder(folder);
        server.reset(new VorlTestServer(folder));
    }
    void TearDown() override
    {
        if (HasFailure()) printf("--- server log ---\n%s--- end ---\n", server->ReadLog().c_str());
    }
    void Start(std::vector<std::string> extra = {})
    {
        if (extra.empty()) extra = {"--computer-wait", "0.3", "--think", "0.05-0.15", "--seed", "7"};
        extra.insert(extra.begin(), {"--refused-wait", "0.01"});
        ASSERT_TRUE(server->Start(extra)) << server->ReadLog();
    }
    // A client whose links come from source (an address in 127.0.0.0/8).
    static std::unique_ptr<VorlTestClient> From(const std::string& source)
    {
        std::unique_ptr<VorlTestClient> c(new VorlTestClient());
        c->source = source;
        return c;
    }
    // A player from source, logged in (registered first) as name.
    std::unique_ptr<VorlTestClient> PlayerFrom(const std::string& source, const std::string& name)
    {
        auto c = From(source);
        EXPECT_TRUE(c->Enter(server->GetLobbyPort(), name, "pw-" + name, true)) << name;
        return c;
    }
    // A client logged in as name (registered first when asked).
    std::unique_ptr<VorlTestClient> Player(const std::string& name, bool registerFirst = true)
    {
        std::unique_ptr<VorlTestClient> c(new VorlTestClient());
        EXPECT_TRUE(c->Enter(server->GetLobbyPort(), name, "pw-" + name, registerFirst)) << name;
        return c;
    }

    // A whole keep-alive message, answered by the server.
    static inline const VorlTestClient::Bytes KEEP_ALIVE = {0xBF, 0x2C, 0x03, 0x80, 0x01, 0xFF};

    std::string folder;
    std::unique_ptr<VorlTestServer> server;
};

#endif
