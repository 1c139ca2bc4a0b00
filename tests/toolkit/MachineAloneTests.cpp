// The PC core with a host and nothing of the program: this test links no toolkit, so that a
// core that reached for the program's run time would fail to link. DOS calls the Ctrl-Break
// handler through the INT 23h vector the program set, as on a PC.
#include "hosts/virtual/VirtualHost.h"
#include "toolkit/machine/Machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int handlerCalls;
int firstKey, secondKey;

void CountingHandler() {
    ++handlerCalls;
}

void EndingHandler() {
    ++handlerCalls;
    DosTerminate(42);
}

// Waits for a key through DOS (INT 21h AH 07h, twice: an extended key gives 0, then its scan
// code), then ends with exit code 0.
void WaitForAKey() {
    Registers r{};
    r.ax = 0x0700;
    Intr(0x21, r);
    firstKey = Low(r.ax);
    r.ax = 0x0700;
    Intr(0x21, r);
    secondKey = Low(r.ax);
    DosTerminate(0);
}

CtrlBreakHandler vector;

void SetVectorAndWait() {
    if (vector) DosSetCtrlBreakVector(vector);
    WaitForAKey();
}

int RunWithVector(CtrlBreakHandler handler, const std::string& script) {
    VirtualHostStart();
    std::string error;
    EXPECT_TRUE(VirtualHostLoadScript(script, error)) << error;
    handlerCalls = 0;
    firstKey = secondKey = -1;
    vector = handler;
    return VirtualHostRun(&SetVectorAndWait, nullptr);
}

TEST(MachineAlone, CtrlBreakCallsThroughTheVectorTheProgramSet) {
    struct Case {
        const char* name;
        CtrlBreakHandler handler;
        int exitCode;
        int handlerCalls;
        int key; // read by the wait, -1 when it never returned
    };
    const Case cases[] = {
        // A handler that returns: the break is the key 0000h.
        {"HandlerReturns", &CountingHandler, 0, 1, 0},
        {"HandlerEndsTheProgram", &EndingHandler, 42, 1, -1},
        // No handler set: DOS ends the program itself.
        {"NoVector", nullptr, 255, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunWithVector(c.handler, "frames 5\ntap CtrlBreak\n"), c.exitCode);
        EXPECT_EQ(handlerCalls, c.handlerCalls);
        EXPECT_EQ(firstKey, c.key);
        if (c.key >= 0) {
            EXPECT_EQ(secondKey, 0);
        }
    }
}

TEST(MachineAlone, TheVectorIsEmptyAgainOnceTheProgramHasEnded) {
    EXPECT_EQ(RunWithVector(&CountingHandler, "frames 5\ntap CtrlBreak\n"), 0);
    // The next program on the same machine sets no vector: DOS's own ending applies.
    handlerCalls = 0;
    vector = nullptr;
    std::string error;
    ASSERT_TRUE(VirtualHostLoadScript("frames 5\ntap CtrlBreak\n", error)) << error;
    EXPECT_EQ(VirtualHostRun(&SetVectorAndWait, nullptr), 255);
    EXPECT_EQ(handlerCalls, 0);
}

} // namespace
