/*
 * Checks the names the image store builds, the images it finds under them and the bitmap it picks
 * for a scale, against the program's own image files. The name tests compare strings and load
 * nothing. The loading tests follow a name into the program's images and then into the cached
 * bundle of the product the name encodes, and tell the source by image name or pixel colour.
 * Product 777 opens that second path: a test makes a bundle folder for it, and the folder goes
 * when its scope ends, so later tests find the product unknown again. The last test also switches
 * the process-wide assistant service and leaves it withdrawn.
 */
#include "update/image_store.h"

#include "setup/assistant/assistant_images.h"
#include "update/wb_data_cache.h"

#include <QColor>
#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

constexpr uint32_t kUnknownProduct = 777;  // in no family of the built-in table
constexpr int32_t kBase = 1, kSonacast = 2, kCertifiedSonacast = 3, kCertifiedAccessory = 4;

// A cached identity bundle for a product, made in the run's own caches
// folder, holding one-colour images by name; removed at the end of the test.
class CachedBundle {
 public:
  // The folder alone makes the product count as cached: the name tests get "777-Info-Small.png"
  // from a bundle that holds no image. Construct it before the first lookup that should see it.
  explicit CachedBundle(uint32_t productID) : m_path(WBDataCache_CopyBundlePath(productID)) {
    QDir().mkpath(QString::fromStdString(m_path + "/Resources"));
  }
  // Runs on an early return from a failed ASSERT too, so a failing test does not leave product 777
  // known to the tests after it.
  ~CachedBundle() { std::filesystem::remove_all(m_path); }
  void addImage(const std::string& name, QColor colour) {
    // Tests that read a pixel back must stay inside these 20 by 10 pixels.
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(colour);
    // A failed ASSERT returns from this helper only. The calling test is marked failed but runs on
    // to its own lookups.
    ASSERT_TRUE(image.save(QString::fromStdString(m_path + "/Resources/" + name + ".png")));
  }

 private:
  std::string m_path;
};

// Fixes the sub-product at 0 and the small flag at false, since neither changes the name.
std::string PictureName(uint32_t productID, int32_t kind, bool cropped, bool threeDee) {
  return ImageStore::imageNameForProductIDSubProductIDDeviceKindSmallCroppedThreeDee(productID, 0, kind, false,
                                                                                     cropped, threeDee);
}

// The result keeps its ".png". Passing no flag exercises the null `useDataCache` that the store
// accepts.
std::string DiagramName(uint32_t productID, int32_t kind, bool audio, bool small, bool* fromCache = nullptr) {
  return ImageStore::imageNameForInformationalDiagramSubProductIDDeviceKindAudioImageSmallUseDataCache(
      productID, 0, kind, audio, small, fromCache);
}

// Passes no bundle to fill in, so only the name is checked. Unlike a diagram name, the result has
// no extension.
std::string InsetName(uint32_t productID, int32_t kind, bool audio, bool small, int ports) {
  return ImageStore::insetImageNameForInformationalDiagramDeviceKindAudioImageSmallEthernetPortCount(
      productID, kind, audio, small, ports, nullptr);
}

TEST(ImageStore, ProductPictureNamesFollowTheFamilyTable) {
  // The rows pin the order of the suffixes: the view, then "-cropped", then "~deskel". The last
  // belongs to the 3D names and, for names made from a product ID, to the 2D ones as well: 777
  // gives "777-2D~deskel" where 102 gives "WaveboxRoam-2D".
  struct {
    uint32_t productID;
    int32_t kind;
    bool cropped, threeDee;
    const char* name;
  } cases[] = {
      {104, kBase, false, true, "WaveboxHubN-3D~deskel"},  // family 5
      {104, kBase, true, false, "WaveboxHubN-2D-cropped"},
      {104, kBase, true, true, "WaveboxHubN-3D-cropped~deskel"},
      {3, kBase, false, false, "WaveboxHubG-2D"},  // family 3
      {102, kBase, false, false, "WaveboxRoam-2D"},
      {106, kBase, false, false, "Vaultbox-2D"},
      {120, kBase, false, false, "Wavebox-8-2D"},  // family 7
      {119, kBase, false, true, "Wavebox-8-3D~deskel"},
      {115, kBase, false, false, "WaveboxRm-2D"},
      {kUnknownProduct, kBase, false, false, "777-2D~deskel"},  // a product-ID name is never cropped
      {kUnknownProduct, kBase, true, true, "777-3D~deskel"},
      {0, kBase, false, false, "GenericBase-2D"},
      {0, kSonacast, true, true, "GenericSonacast-3D-cropped~deskel"},
      {0, kCertifiedSonacast, false, false, ""},
      {0, kCertifiedAccessory, false, true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PictureName(c.productID, c.kind, c.cropped, c.threeDee), c.name) << c.productID << " kind " << c.kind;
  }
}

TEST(ImageStore, ProductPicturesFallBackToTheGenericPictureOrTheCachedBundle) {
  // Loaded first so that a missing generic file fails here and is not mistaken for a broken
  // fall-back below.
  WBImageRef generic = ImageStore::imageNamed("GenericBase-2D");
  ASSERT_TRUE(generic);
  // Unknown to the tables and the cache: the generic picture of its kind.
  WBImageRef picture = ImageStore::imageForBaseStationWithProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
      kUnknownProduct, 0, kBase, false, false, false);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->name(), "GenericBase-2D");
  // No picture at all for certified accessories without a product.
  EXPECT_FALSE(ImageStore::imageForBaseStationWithProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
      0, 0, kCertifiedAccessory, false, false, true));

  // Known only to the cache: the picture of its bundle, by the product-ID name.
  CachedBundle bundle(kUnknownProduct);
  // The file must carry exactly the name built for an uncropped 2D picture of 777. The program's
  // images lack it, so the lookup goes on to product 777's bundle and no longer ends at the
  // generic picture.
  bundle.addImage("777-2D~deskel", QColor(10, 200, 30));
  picture = ImageStore::imageForBaseStationWithProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
      kUnknownProduct, 0, kBase, false, false, false);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->name(), "777-2D~deskel");
  // The colour shows that the bitmap was read from the file just written; the name alone would not
  // prove that.
  EXPECT_EQ(picture->representations().front().pixelColor(5, 5), QColor(10, 200, 30));
}

TEST(ImageStore, NamedImagesReachOnlyTheirBundleOrTheirProductsCache) {
  CachedBundle bundle(kUnknownProduct);
  // Stays on disk for the whole test, so each null result below comes from the name or the bundle
  // asked for, not from a missing file.
  bundle.addImage("777-Info", QColor(200, 0, 0));
  EXPECT_TRUE(ImageStore::imageNamed("777-Info.png"));       // the extension is removed
  EXPECT_FALSE(ImageStore::imageNamed("778-Info"));          // another product has no bundle
  EXPECT_FALSE(ImageStore::imageNamed("NoSuchImage-2D"));    // the name encodes product 0
  EXPECT_FALSE(ImageStore::imageNamed("0-Info"));
  // The same image was found above through the cache. This call looks in the given bundle only,
  // which makes it the way to ask without the fall-back.
  EXPECT_FALSE(ImageStore::imageNamedInBundleOfType("777-Info", ImageStore::mainBundle(), "png"));  // no cache
  // Names that are not plain file names never reach the file system, even
  // where the file they point at exists.
  for (const char* name : {"../images/GenericBase-2D", "777/../777-Info", "..", "/etc/passwd", ""}) {
    EXPECT_FALSE(ImageStore::imageNamed(name)) << name;
  }
  // The product ID is the number at the start of the name. No name, a name without a leading
  // number and a negative one all give 0, which stands for no product, and 99999999999 is held at
  // the largest signed 32-bit value instead of wrapping round to some other product.
  EXPECT_EQ(WBDataCache_GetProductIDFromImageName(nullptr), 0u);
  EXPECT_EQ(WBDataCache_GetProductIDFromImageName("120-2D~deskel"), 120u);
  EXPECT_EQ(WBDataCache_GetProductIDFromImageName("-5-Info"), 0u);
  EXPECT_EQ(WBDataCache_GetProductIDFromImageName("99999999999-Info"), 2147483647u);
}

TEST(ImageStore, PortDiagramAndInsetNamesFollowTheFamilyTable) {
  // Needed before any name is built: with the folder, 777 gets names from its own ID, while 778,
  // which has none, gets the generic names of its kind.
  CachedBundle bundle(kUnknownProduct);
  struct {
    uint32_t productID;
    int32_t kind;
    bool audio, small;
    const char* name;
    bool fromCache;
  } diagrams[] = {
      {3, kBase, false, false, "Wavebox-Hub-G.png", false},
      {102, kBase, true, false, "Wavebox-Roam-Audio.png", false},
      {102, kBase, false, true, "Wavebox-Roam-Small.png", false},
      {104, kBase, true, false, "Wavebox-Hub.png", false},  // no audio form in family 5
      {106, kBase, false, true, "Vault-box-Small.png", false},
      {120, kBase, false, false, "Wavebox-8.png", false},
      {115, kBase, true, true, "WaveboxRm-Audio-Small.png", false},
      {kUnknownProduct, kBase, true, false, "777-Info-Audio.png", true},
      {kUnknownProduct, kBase, false, true, "777-Info-Small.png", true},
      {778, kCertifiedSonacast, false, false, "Generic-Sonacast.png", false},
      {0, kSonacast, false, false, "Generic-Sonacast.png", false},
      {0, kBase, false, false, "Generic-Router.png", false},
  };
  for (const auto& d : diagrams) {
    // Starts as the opposite of the expected answer, so a call that never writes the flag fails in
    // either direction.
    bool fromCache = !d.fromCache;
    EXPECT_EQ(DiagramName(d.productID, d.kind, d.audio, d.small, &fromCache), d.name) << d.productID;
    EXPECT_EQ(fromCache, d.fromCache) << d.productID;
  }
  // Where the port count decides, 0 and 1 give "Ethernet" and 2 or more give "WAN". For 106 the
  // count decides even with the audio flag set, for 102 the audio flag comes first, and for 778
  // the Sonacast kind gives the audio inset without the flag.
  struct {
    uint32_t productID;
    int32_t kind;
    bool audio, small;
    int ports;
    const char* name;
  } insets[] = {
      {106, kBase, false, false, 1, "Inset-Vault-box-Ethernet"},
      {106, kBase, true, true, 2, "Inset-Vault-box-WAN-Small"},
      {102, kBase, true, false, 1, "Inset-Regular-Audio"},
      {102, kBase, false, false, 1, "Inset-Regular-Ethernet"},
      {104, kBase, true, false, 4, "Inset-Regular-WAN"},  // family 5 goes by ports only
      {3, kBase, false, false, 0, "Inset-Regular-Ethernet"},
      {kUnknownProduct, kBase, true, false, 4, "777-Inset-Audio"},
      {778, kSonacast, false, true, 4, "Inset-Regular-Audio-Small"},
      {778, kBase, false, false, 3, "Inset-Regular-WAN"},
  };
  for (const auto& i : insets) {
    EXPECT_EQ(InsetName(i.productID, i.kind, i.audio, i.small, i.ports), i.name) << i.productID;
  }
}

TEST(ImageStore, DiagramsFallBackToProductZeroButInsetsDoNot) {
  CachedBundle bundle(kUnknownProduct);  // a bundle without the diagram it would name
  WBImageRef diagram =
      ImageStore::imageForInformationalDiagramSubProductIDDeviceKindAudioImageSmall(kUnknownProduct, 0, kBase, false, false);
  ASSERT_TRUE(diagram);
  // The name built was "777-Info.png", which the bundle lacks, so the lookup was repeated for
  // product 0 of the same kind. The loaded image's name has no extension.
  EXPECT_EQ(diagram->name(), "Generic-Router");
  // A null result here means there is no close-up of this product, and callers have to cope with
  // it.
  EXPECT_FALSE(ImageStore::insetImageForInformationalDiagramDeviceKindAudioImageSmallEthernetPortCount(
      kUnknownProduct, kBase, false, false, 4));
  // Added after a failed lookup on purpose: the next call must find the file, so the store may not
  // remember that an image was missing.
  bundle.addImage("777-Inset", QColor(0, 0, 200));
  WBImageRef inset = ImageStore::insetImageForInformationalDiagramDeviceKindAudioImageSmallEthernetPortCount(
      kUnknownProduct, kBase, false, false, 4);
  ASSERT_TRUE(inset);
  EXPECT_EQ(inset->name(), "777-Inset");
}

TEST(ImageStore, EachContentsScaleTakesItsRepresentation) {
  // Square bitmaps, so one number describes both the pixel size and the width that is compared
  // below.
  auto rep = [](int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
  };
  // 64 points with bitmaps of 64, 128 and 192 pixels, in the smallest-first order the selection
  // relies on. Scale 1.5 takes 128, the first with more pixels than points, and 3.0 takes the
  // largest, 192.
  const WBImage all("all", QSizeF(64, 64), {rep(64), rep(128), rep(192)});
  struct {
    double scale;
    int pixels;  // 0: none
  } cases[] = {{0.5, 64}, {1.0, 64}, {1.5, 128}, {2.0, 128}, {3.0, 192}};
  for (const auto& c : cases) {
    EXPECT_EQ(ImageStore::cgImageFromImageForContentsScale(&all, c.scale).width(), c.pixels) << c.scale;
  }
  const WBImage retinaOnly("retina", QSizeF(64, 64), {rep(128)});
  // At 1.0 the pixel size must equal the point size, and 128 is not 64. The larger bitmap is not
  // used as a substitute.
  EXPECT_TRUE(ImageStore::cgImageFromImageForContentsScale(&retinaOnly, 1.0).isNull());
  EXPECT_EQ(ImageStore::cgImageFromImageForContentsScale(&retinaOnly, 2.0).width(), 128);
  const WBImage plainOnly("plain", QSizeF(64, 64), {rep(64)});
  // At 2.0 a bitmap needs more pixels than points, and 64 is not more than 64, so the caller gets
  // a null image rather than a blurred one.
  EXPECT_TRUE(ImageStore::cgImageFromImageForContentsScale(&plainOnly, 2.0).isNull());
  EXPECT_TRUE(ImageStore::cgImageFromImageForContentsScale(nullptr, 1.0).isNull());
}

// Every name the tables can build, and the images the windows load by name.
std::set<std::string> EveryShippedImageName() {
  // A set, because many combinations lead to one name: family 5 has no audio diagram, for
  // instance, so its plain and audio diagrams share a file.
  std::set<std::string> names = {
      "StatusLightGrayOff", "StatusLightAmberOn", "StatusLightBlueOn", "StatusLightGreenOn",
      "StatusLightGrayOffFlat", "StatusLightAmberOnFlat", "StatusLightBlueOnFlat", "StatusLightGreenOnFlat",
      "ProblemStatusGem", "ProblemStatusGemGreen", "Internet-3D~deskel", "TopoBadgeBG", "TopoBadgeBGFlat",
      "TopoProgressFill", "TopoProgressTrack", "WarningTriangle", "ReplaceArrow", "lightLinen"};
  // One product per family of the tables, and product 0 of every kind.
  const uint32_t products[] = {0, 3, 102, 104, 106, 119, 120, 115};
  for (uint32_t productID : products) {
    for (int32_t kind : {kBase, kSonacast, kCertifiedSonacast}) {
      // The two bits run through all four combinations. The first means cropped for a picture and
      // audio for a diagram or inset; the second means 3D for a picture and small for the others.
      for (int flags = 0; flags < 4; ++flags) {
        const bool first = flags & 1, second = flags & 2;
        const std::string picture = PictureName(productID, kind, first, second);
        // Product 0 of the certified Sonacast kind has no picture name, and an empty name would
        // fail the lookup later.
        if (!picture.empty()) names.insert(picture);
        std::string diagram = DiagramName(productID, kind, first, second);
        // Cuts the four characters of ".png", so that diagrams are listed in the same form as the
        // other names.
        names.insert(diagram.substr(0, diagram.size() - 4));
        // One count from each side of the step between the "Ethernet" and "WAN" insets.
        for (int ports : {1, 4}) names.insert(InsetName(productID, kind, first, second, ports));
      }
    }
  }
  return names;
}

TEST(ImageStore, EveryShippedImageIsDrawnAtBothScales) {
  const std::set<std::string> names = EveryShippedImageName();
  // Keeps the loop below from passing on too little: the 18 fixed names cannot reach 60 on their
  // own, so the tables must contribute the rest.
  EXPECT_GE(names.size(), 60u);
  for (const std::string& name : names) {
    WBImageRef image = ImageStore::imageNamed(name);
    ASSERT_TRUE(image) << name;
    // Exactly two bitmaps, so adding an "@3x" file to a shipped image fails here. The order is 1x,
    // then 2x.
    ASSERT_EQ(image->representations().size(), 2u) << name;
    const QImage& plain = image->representations()[0];
    const QImage& retina = image->representations()[1];
    EXPECT_EQ(plain.size() * 2, retina.size()) << name;
    // One point is one pixel of the 1x file. Selection at scale 1.0 needs this equality, or it
    // would find no bitmap.
    EXPECT_EQ(QSizeF(plain.size()), image->size()) << name;
    for (const QImage* rep : {&plain, &retina}) {
      const QImage pixels = rep->convertToFormat(QImage::Format_ARGB32);
      // A drawn image needs at least one fully opaque pixel and one that differs from the top left
      // corner. The first rules out an empty transparent file, the second a file filled with one
      // colour.
      bool opaque = false, twoColours = false;
      const QRgb first = pixels.pixel(0, 0);
      for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
          const QRgb value = pixels.pixel(x, y);
          opaque = opaque || qAlpha(value) == 255;
          twoColours = twoColours || value != first;
        }
      }
      EXPECT_TRUE(opaque && twoColours) << name << " at " << rep->width() << " pixels is blank";
    }
  }
}

// A contact sheet for review: one row per product family and generic
// picture, its four variants in the columns, then the diagrams and insets.
TEST(ImageStore, ContactSheetOfTheProductPictures) {
  const uint32_t products[] = {3, 102, 104, 106, 120, 115, 0};
  const int cell = 136;
  // Six columns for four variants, a diagram and an inset, and one row more than there are
  // products for the two extra pictures: 816 by 1088 pixels.
  QImage sheet(cell * 6, cell * (int)(std::size(products) + 1), QImage::Format_ARGB32);
  sheet.fill(QColor(236, 236, 236));
  // Declared after the sheet, so that a return from a failed ASSERT destroys the painter before
  // the image it paints on.
  QPainter painter(&sheet);
  int row = 0;
  for (uint32_t productID : products) {
    int column = 0;
    // Bit 1 is cropped and bit 2 is 3D, so the columns read 2D, 2D cropped, 3D, 3D cropped.
    for (int variant = 0; variant < 4; ++variant) {
      WBImageRef picture = ImageStore::imageForBaseStationWithProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
          productID, 0, kBase, false, variant & 1, variant & 2);
      ASSERT_TRUE(picture) << productID << " variant " << variant;
      painter.drawImage(QPointF(column++ * cell + 4, row * cell + 4), picture->representations().front());
    }
    WBImageRef diagram = ImageStore::imageForInformationalDiagramSubProductIDDeviceKindAudioImageSmall(productID, 0, kBase,
                                                                                                      false, true);
    ASSERT_TRUE(diagram) << productID;
    painter.drawImage(QPointF(column++ * cell + 4, row * cell + 4), diagram->representations().front());
    WBImageRef inset = ImageStore::insetImageForInformationalDiagramDeviceKindAudioImageSmallEthernetPortCount(
        productID, kBase, false, true, 4);
    ASSERT_TRUE(inset) << productID;
    painter.drawImage(QPointF(column * cell + 4, row * cell + 4), inset->representations().front());
    ++row;
  }
  // `row` now points at the spare last row, which takes this picture and the next one side by
  // side.
  WBImageRef sonacast = ImageStore::imageForBaseStationWithProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
      0, 0, kSonacast, false, false, true);
  ASSERT_TRUE(sonacast);
  painter.drawImage(QPointF(4, row * cell + 4), sonacast->representations().front());
  WBImageRef internet = ImageStore::imageNamed("Internet-3D~deskel.png");
  ASSERT_TRUE(internet);
  painter.drawImage(QPointF(cell + 4, row * cell + 4), internet->representations().front());
  // Ends painting before the sheet is saved, while the painter object itself still exists.
  painter.end();
  QDir().mkpath(WB_SCREENSHOT_DIR);
  EXPECT_TRUE(sheet.save(WB_SCREENSHOT_DIR "/image-store-products.png"));
}

}  // namespace

// The assistant's images through the service the store registers: a
// device's picture and port diagram (generic for a product without its own)
// and its inset (none without one), each at both scales; nothing before
// the registration or after it is withdrawn.
TEST(ImageStore, TheAssistantReachesPicturesDiagramsAndInsetsThroughItsService) {
  // The service is shared by the whole process, so it is withdrawn first; the null result that
  // follows then does not depend on which tests ran before.
  AssistantImageService_Register(nullptr);
  EXPECT_TRUE(AssistantImages_PortDiagram(104, 0, kBase, false, false).isNull());
  ImageStore_RegisterAssistantImageService();
  // The images are fetched while this table is built, so it has to stand after the registration.
  // No bundle for 777 exists at this point, which is why its rows expect generic images.
  const struct {
    const char* name;
    AssistantImage image;
    std::string expected;  // the store's image of the same arguments
  } rows[] = {
      {"picture", AssistantImages_ProductPicture(104, 0, kBase, false), PictureName(104, kBase, false, false)},
      {"generic picture", AssistantImages_ProductPicture(kUnknownProduct, 0, kBase, false), "GenericBase-2D"},
      {"diagram", AssistantImages_PortDiagram(104, 0, kBase, false, false), DiagramName(104, kBase, false, false)},
      {"small diagram", AssistantImages_PortDiagram(104, 0, kBase, false, true), DiagramName(104, kBase, false, true)},
      {"generic diagram", AssistantImages_PortDiagram(kUnknownProduct, 0, kBase, false, false), "Generic-Router"},
      {"inset", AssistantImages_PortInset(104, kBase, false, false, 4), InsetName(104, kBase, false, false, 4)},
      {"generic inset", AssistantImages_PortInset(kUnknownProduct, kBase, false, false, 1),
       InsetName(kUnknownProduct, kBase, false, false, 1)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Diagram names arrive here with ".png" and the others without; the lookup removes the
    // extension, so both forms work.
    WBImageRef stored = ImageStore::imageNamed(row.expected);
    ASSERT_TRUE(stored) << row.expected;
    ASSERT_EQ(row.image.representations.size(), 2u);
    EXPECT_EQ(row.image.pointSize, stored->size());
    // Compares the pixels, not just the sizes, so a different picture of the same size would fail.
    EXPECT_EQ(row.image.representations[0], stored->representations()[0]);
    // A 2x screen takes the 2x bitmap, a 1x screen the 1x one.
    EXPECT_EQ(row.image.forScale(2.0).size(), row.image.representations[1].size());
    EXPECT_EQ(row.image.forScale(1.0).size(), row.image.representations[0].size());
  }
  {
    // The folder changes the name from the generic inset to "777-Inset", which it does not hold.
    // The braces remove it again before the last check.
    CachedBundle bundle(kUnknownProduct);  // its own inset named, none in it
    EXPECT_TRUE(AssistantImages_PortInset(kUnknownProduct, kBase, false, false, 4).isNull());
  }
  // Leaves the process without a service, as at the start of the test.
  AssistantImageService_Register(nullptr);
  EXPECT_TRUE(AssistantImages_PortInset(104, kBase, false, false, 4).isNull());
}
