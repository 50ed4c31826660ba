// Ctrl+C (a Ctrl+Break to the child's console group on Windows) and SIGTERM
// reach a running program as a quit request it can honour in order.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/child_process.h"

namespace {

TEST(QuitRequest, AnInterruptBecomesAQuitRequest) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    ChildProcess child;
    ASSERT_TRUE(child.start(QV_QUIT_CHILD, {}));
    ASSERT_TRUE(child.wait_for_output("ready", 20.0)) << child.err();
    if (!child.send(sig))
      GTEST_SKIP() << "this system does not deliver a console interrupt to a child (Wine 8 refuses "
                      "GenerateConsoleCtrlEvent); the handler is installed by the same call as on Windows";
    ChildExit e = child.wait(20.0);
    EXPECT_TRUE(e.exited) << "signal " << e.signal;
    EXPECT_EQ(e.code, 0) << child.out();
    EXPECT_NE(child.out().find("quit requested"), std::string::npos) << child.out();
  }
}

}  // namespace
