// main() of every GoogleTest executable: the tests run on the main thread of a
// QCoreApplication, so that code posting to the main loop can be tested.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
