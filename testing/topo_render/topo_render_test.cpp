/*
 * Checks the fixture parser by itself, then the renderer from end to end. The parser test reads
 * two good devices and a table of faulty texts. The rendering tests load fixtures from
 * WB_TOPO_FIXTURES, run them inside a TopoRenderEnvironment and compare the image, the layer
 * counts and the frames text with the fixture. DeviceLines reads the frames text back, so these
 * tests also depend on the format FramesOf writes.
 */
#include "testing/topo_render/topo_render.h"

#include <QDir>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

TEST(TopoRenderFixture, ReadsDevicesWithTheirStatesAndNamesEachFaultByLine) {
  TopoRenderFixture fixture;
  std::string error;
  // The comment and the blank line yield no device, so the first one still gets the address ending
  // in 01. Device a sets its states and keeps the default product; device b does the reverse and
  // so shows the default medium and states.
  ASSERT_TRUE(TopoRenderFixture_Parse("# two\n\n"
                                      "device a name=\"Main Station\" medium=wifi read=paused discovery=new\n"
                                      "device b name=B parent=a product=102 problem=yes badge=4 progress=0.5\n",
                                      &fixture, &error))
      << error;
  ASSERT_EQ(fixture.devices.size(), 2u);
  const TopoRenderDevice& a = fixture.devices[0];
  EXPECT_EQ(a.name, "Main Station");
  EXPECT_EQ(a.parent, "internet");
  EXPECT_EQ((std::tuple(a.medium, a.readStatus, a.discoveryStatus, a.productID)), std::tuple(1, 1, 0, 120));
  EXPECT_EQ(a.mac, "02:00:00:00:00:01");
  const TopoRenderDevice& b = fixture.devices[1];
  EXPECT_EQ(b.parent, "a");
  EXPECT_EQ((std::tuple(b.medium, b.readStatus, b.discoveryStatus, b.productID)), std::tuple(2, 0, 3, 102));
  EXPECT_TRUE(b.problem);
  EXPECT_EQ(b.badge, 4u);
  EXPECT_EQ(b.progress, 0.5f);

  const std::pair<const char*, const char*> faults[] = {
      {"device a name=A\nstation b name=B", "line 2: expected \"device\""},
      {"device a", "line 1: device \"a\" without a name"},
      {"device name=A", "line 1: device without an id"},
      {"device a name=A colour=red", "line 1: unknown key \"colour\""},
      {"device a name=A medium=fibre", "line 1: bad value \"fibre\" for medium"},
      {"device a name=A read=lost", "line 1: bad value \"lost\" for read"},
      {"device a name=A progress=1.5", "line 1: bad value \"1.5\" for progress"},
      {"device a name=A product=-3", "line 1: bad value \"-3\" for product"},
      {"device a name=\"A", "line 1: unterminated quote"},
      {"device a name=A\ndevice a name=B", "line 2: device \"a\" given twice"},
      {"device internet name=A", "line 1: device \"internet\" given twice"},
      {"device a name=A parent=b\ndevice b name=B", "line 1: parent \"b\" is not an earlier device"},
      {"device a name=A parent=a", "line 1: parent \"a\" is not an earlier device"},
      {"device a name=A solo", "line 1: \"solo\" is no key=value"},
  };
  for (const auto& [text, expected] : faults) {
    TopoRenderFixture untouched;
    // One device is put in beforehand: finding it still there after the failed parse shows that
    // the output was not touched.
    untouched.devices.resize(1);
    error.clear();
    EXPECT_FALSE(TopoRenderFixture_Parse(text, &untouched, &error)) << text;
    // Finding the text at position 0 with `rfind` is a test for a prefix, so the rest of the
    // message may vary.
    EXPECT_EQ(error.rfind(expected, 0), 0u) << text << " gave " << error;
    EXPECT_EQ(untouched.devices.size(), 1u) << text;
  }
}

// The "device" lines of the frames: label -> (row, light).
std::map<std::string, std::pair<int, int>> DeviceLines(const std::string& frames) {
  std::map<std::string, std::pair<int, int>> devices;
  std::istringstream lines(frames);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string kind, word;
    int row = 0, column = 0, light = 0;
    double x, y, w, h;
    // Passes over the "scene", "internet" and "connection" lines, whose fields differ.
    if (!(in >> kind) || kind != "device") continue;
    in >> row >> column >> x >> y >> w >> h >> word >> light;
    const size_t quote = line.find('"');
    // The label runs from after the first quote to before the last character. With the quote at q,
    // a line ending in "Attic" has q + 7 characters, and q + 7 - q - 2 leaves the 5 of the name.
    devices[line.substr(quote + 1, line.size() - quote - 2)] = {row, light};
  }
  return devices;
}

int PixelsOtherThan(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != colour;
  }
  return count;
}

// The environment is a member, so it is set up before each test body and taken down after it.
class TopoRenderTest : public ::testing::TestWithParam<const char*> {
 protected:
  TopoRenderEnvironment m_environment;
};

TEST_P(TopoRenderTest, ThePictureHasTheScenesSizeIsDrawnAndHoldsEveryDevice) {
  const std::string name = GetParam();
  TopoRenderFixture fixture;
  std::string error;
  ASSERT_TRUE(TopoRenderFixture_Load(WB_TOPO_FIXTURES "/" + name + ".topo", &fixture, &error)) << error;
  TopoRenderResult result;
  ASSERT_TRUE(TopoRender_Run(fixture, &result, &error)) << error;

  EXPECT_EQ(result.image.size(), result.sceneSize);
  EXPECT_FALSE(result.sceneSize.isEmpty());
  // Not one colour, and far more than the background: the devices and their lines.
  const QRgb background = result.image.pixel(0, 0);
  // The corner pixel stands for the background. The renderer fills with 202, 202, 202, whose grey
  // value is 202, so this fails if something is drawn over the corner.
  EXPECT_EQ(qGray(background), 202);
  // The bound grows with the fixture: four devices need more than 8000 pixels that differ from the
  // background.
  EXPECT_GT(PixelsOtherThan(result.image, background), 2000 * static_cast<int>(fixture.devices.size()));

  EXPECT_EQ(result.deviceLayers, static_cast<int>(fixture.devices.size()));
  EXPECT_EQ(result.internetLayers, 1);
  // Each device hangs from its parent by one connection and the Internet has none above it, so
  // there are as many connections as devices.
  EXPECT_EQ(result.connectionLayers, static_cast<int>(fixture.devices.size()));
  EXPECT_EQ(result.frames.rfind("scene " + std::to_string(result.sceneSize.width()) + " " +
                                    std::to_string(result.sceneSize.height()) + "\n",
                                0),
            0u);
  // Holds only while the names in a fixture differ, as DeviceLines keeps one entry per label.
  EXPECT_EQ(DeviceLines(result.frames).size(), fixture.devices.size());

  QDir().mkpath(WB_SCREENSHOT_DIR);
  // The checks on the picture above are EXPECTs, which let the test go on, so the picture is saved
  // for viewing even when one of them fails.
  EXPECT_TRUE(result.image.save(QString::fromStdString(WB_SCREENSHOT_DIR "/topo-render-" + name + ".png")));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TopoRenderTest,
                         ::testing::Values("one_base_station", "wireless_distribution", "mixed_twenty",
                                           "missing_device"));

TEST(TopoRenderFrames, RowsFollowDepthAndLightsFollowStates) {
  TopoRenderEnvironment environment;
  TopoRenderFixture fixture;
  std::string error;
  ASSERT_TRUE(TopoRenderFixture_Load(WB_TOPO_FIXTURES "/mixed_twenty.topo", &fixture, &error)) << error;
  TopoRenderResult result;
  ASSERT_TRUE(TopoRender_Run(fixture, &result, &error)) << error;
  const auto devices = DeviceLines(result.frames);
  // Each pair is the row, then the status light, as DeviceLines returns them. Devices of the
  // fixture that are not listed here are not checked.
  const std::map<std::string, std::pair<int, int>> expected = {
      {"Router", {1, 4}},   {"Study", {2, 3}},      {"Garage", {2, 0}},  {"Workshop", {3, 0}},
      {"Cellar", {4, 3}},   {"Shelf Left", {4, 4}}, {"Attic", {4, 4}},
  };
  for (const auto& [label, rowAndLight] : expected) {
    // Stops the test at a missing label, for which `at` on the next line would throw.
    ASSERT_TRUE(devices.count(label)) << label;
    EXPECT_EQ(devices.at(label), rowAndLight) << label;
  }
}

}  // namespace
