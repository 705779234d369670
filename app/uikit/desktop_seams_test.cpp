/*
 * Checks the desktop functions against a recording host, which notes what would have been opened
 * or beeped and returns prepared answers, so no dialog or browser appears. The transformer
 * registry and the dark appearance are tested here too. Both are shared by the whole process, so
 * those tests put back what they change.
 */
#include "app/uikit/desktop_seams.h"

#include "app/uikit/appearance.h"
#include "app/uikit/uikit_test_support.h"
#include "app/uikit/value_transformers.h"

#include <QApplication>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

TEST(DesktopSeams, OnlyWebAddressesAndOurOwnResourceFilesAreOpened) {
  RecordingUIHost desktop;
  struct {
    const char* address;
    bool opened;
  } cases[] = {
      {"https://www.example.invalid/support", true}, {"HTTP://www.example.invalid/", true},
      {"ftp://www.example.invalid/", false},        {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},               {"mailto:someone@example.invalid", false},
      {"http://", false},                           {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(UI_OpenAddress(QUrl(c.address)), c.opened) << c.address;
  EXPECT_EQ(desktop.opened.size(), 2u);

  EXPECT_TRUE(UI_OpenResourceFile("Settings_Table.plist"));
  EXPECT_EQ(desktop.opened.back().scheme(), "file");
  EXPECT_TRUE(desktop.opened.back().toLocalFile().endsWith("/resources/Settings_Table.plist"));
  for (const char* name : {"../CMakeLists.txt", "strings/../../README.md", "/etc/passwd", "strings", "NoSuchFile", ""}) {
    EXPECT_FALSE(UI_OpenResourceFile(name)) << name;
  }
  // The two addresses and the one resource file; none of the refused names got through.
  EXPECT_EQ(desktop.opened.size(), 3u);
}

TEST(DesktopSeams, ModifiersBeepAndPanelsGoThroughTheDesktop) {
  struct {
    Qt::KeyboardModifiers qt;
    bool option, command, control;
  } cases[] = {{Qt::AltModifier, true, false, false},
               {Qt::ControlModifier, false, true, false},
               {Qt::MetaModifier, false, false, true},
               {Qt::AltModifier | Qt::ControlModifier, true, true, false},
               {Qt::NoModifier, false, false, false}};
  for (const auto& c : cases) {
    const UIModifiers keys = UIModifiers_FromQt(c.qt);
    EXPECT_EQ(keys.option, c.option);
    EXPECT_EQ(keys.command, c.command);
    EXPECT_EQ(keys.control, c.control);
  }
  RecordingUIHost desktop;
  desktop.modifiers.option = true;
  // The answer comes from the recording host, not from the keyboard.
  EXPECT_TRUE(UIModifiers_Current().option);
  UI_Beep();
  EXPECT_EQ(desktop.beeps, 1);
  desktop.panelAnswer = "/tmp/chosen.basebinary";
  EXPECT_EQ(UIHost_Current().runOpenPanel(nullptr, "Choose", {"Firmware (*.basebinary)"}), "/tmp/chosen.basebinary");
}

// Leaves allowsReverseTransformation to the base class, whose answer is expected to be false.
class Doubling : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override { return value.toInt() * 2; }
};

TEST(DesktopSeams, TransformersAreFoundByTheirRegisteredName) {
  EXPECT_EQ(ValueTransformer_ForName("Doubling"), nullptr);
  ValueTransformer_SetForName("Doubling", std::make_shared<Doubling>());
  ASSERT_NE(ValueTransformer_ForName("Doubling"), nullptr);
  EXPECT_EQ(ValueTransformer_ForName("Doubling")->transformedValue(21).toInt(), 42);
  EXPECT_FALSE(ValueTransformer_ForName("Doubling")->allowsReverseTransformation());
  // Registering null removes the name, so a repeated run again starts without it.
  ValueTransformer_SetForName("Doubling", nullptr);
  EXPECT_EQ(ValueTransformer_ForName("Doubling"), nullptr);
}

TEST(DesktopSeams, TheDarkAppearanceIsFusionWithADarkPalette) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  // Kept by name, because setStyle deletes the application's previous style object.
  const QString styleBefore = app->style()->name();
  const QPalette paletteBefore = app->palette();
  UIKit_ApplyDarkAppearance(app);
  EXPECT_EQ(app->style()->name().toLower(), "fusion");
  EXPECT_LT(app->palette().color(QPalette::Window).lightness(), 80);
  EXPECT_GT(app->palette().color(QPalette::WindowText).lightness(), 180);
  app->setStyle(styleBefore);
  // After the style, since a change of style can alter the palette.
  app->setPalette(paletteBefore);
}

}  // namespace
