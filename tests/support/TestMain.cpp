// The main of every test program: tests run the same whether ctest or a
// person starts them, whatever the desktop's locale or display.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Child shells and the C library read text as UTF-8, not as the caller's
  // locale; tests that need another locale set it themselves.
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
