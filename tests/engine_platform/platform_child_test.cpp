// The platform layer seen from a child process: its arguments arrive as
// UTF-8 whatever they hold, and Ctrl+C (a Ctrl+Break to the child's console
// group on Windows) and SIGTERM reach it as a quit request it can honour in
// order.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/child_process.h"

namespace {

TEST(ChildArguments, ArriveAsUtf8WithBlanksAndQuotes) {
  const std::vector<std::string> args = {"C:\\Users\\Пользователь\\AppData", "два слова", "\"quoted\"", "a\\\\b\\",
                                         "ёжик-№5"};
  std::vector<std::string> all = {"args"};
  all.insert(all.end(), args.begin(), args.end());
  ChildResult r = run_child(QV_PLATFORM_CHILD, all, {}, 30.0);
  ASSERT_EQ(exit_code(r), 0) << r.start_error << r.err;
  std::string want;
  for (const std::string& a : args) want += a + "\n";
  EXPECT_EQ(r.out, want);
}

TEST(QuitRequest, AnInterruptBecomesAQuitRequest) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    ChildProcess child;
    ASSERT_TRUE(child.start(QV_PLATFORM_CHILD, {"quit"}));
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
