// wavebox-topo-render FIXTURE PNG [FRAMES]: draws the topology picture of
// a network fixture into PNG and writes its frames as numbers to FRAMES
// (standard output without it). Runs on Qt's offscreen platform unless
// another is chosen.
#include "testing/topo_render/topo_render.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s FIXTURE PNG [FRAMES]\n", argv[0]);
    return 2;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);

  TopoRenderFixture fixture;
  std::string error;
  if (!TopoRenderFixture_Load(argv[1], &fixture, &error)) {
    std::fprintf(stderr, "### %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  TopoRenderResult result;
  {
    TopoRenderEnvironment environment;
    if (!TopoRender_Run(fixture, &result, &error)) {
      std::fprintf(stderr, "### %s: %s\n", argv[1], error.c_str());
      return 1;
    }
  }
  if (!result.image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "### cannot write %s\n", argv[2]);
    return 1;
  }
  if (argc == 4) {
    std::ofstream frames(argv[3]);
    frames << result.frames;
    if (!frames) {
      std::fprintf(stderr, "### cannot write %s\n", argv[3]);
      return 1;
    }
  } else {
    std::cout << result.frames;
  }
  return 0;
}
