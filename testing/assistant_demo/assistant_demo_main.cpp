// The setup assistant's demo: runs the real window through each
// click-through on a simulated network world of its own, in real windows
// (Xvfb), and saves a screenshot of every state and page into one folder.
//   wavebox-assistant-demo <screenshot folder>
// Prints one line per click-through and "N passed, N failed" at the end;
// exits 1 when any failed.
#include "testing/assistant_demo/assistant_click_through.h"

#include <QApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <screenshot folder>\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  int passed = 0, failed = 0;
  for (const ClickThrough& through : ClickThrough_All()) {
    std::string failure;
    {
      AssistantClickThrough run(folder, QString::fromUtf8(through.name));
      failure = through.run(run);
    }
    if (failure.empty()) {
      ++passed;
      std::printf("demo: %s: passed\n", through.name);
    } else {
      ++failed;
      std::printf("demo: %s: FAILED: %s\n", through.name, failure.substr(0, failure.find('\n')).c_str());
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
