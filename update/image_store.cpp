/*
 * Chooses image names for products and loads the matching PNG files at up to three scales. Name
 * builders look at the product family first, then the product ID or its cached data bundle, then
 * the device kind. Loaders strip the extension, refuse names that are not plain, and read from the
 * main bundle or a product's cached bundle. Product pictures and port diagrams that cannot be
 * loaded are tried again as product 0, while insets have no such retry. The main bundle's folder
 * is shared state behind a lock, and the last function offers three lookups to the setup
 * assistant.
 */
#include "update/image_store.h"

#include "core/log/log.h"
#include "device/mxp/mxp_product_table.h"
#include "setup/assistant/assistant_images.h"
#include "update/wb_data_cache.h"

#include <QFileInfo>

#include <mutex>

WB_LOG_CATEGORY_DEFINE(imagestore, "image_store", kLogLevelOff, 0);

namespace {

std::mutex gMainBundleLock;
std::string gMainBundleFolder = WB_DEFAULT_IMAGE_FOLDER;  // guarded by gMainBundleLock

// Device kinds.
constexpr int32_t kDeviceKindSonacast = 2;
// Treated like a plain Sonacast for diagrams and insets, but without a family or product ID it
// gets no picture name.
constexpr int32_t kDeviceKindCertifiedSonacast = 3;
// Has no generic picture either; its generic diagram is the router's, and its inset follows the
// port count.
constexpr int32_t kDeviceKindCertifiedAccessory = 4;

// The name without an image file's extension ("Internet-3D~deskel.png" ->
// "Internet-3D~deskel"); names such as "Wavebox-8" keep everything.
std::string _StripExtension(const std::string& name) {
  // The loader adds ".png" itself, so a name that kept its extension would be looked up as
  // "Generic-Router.png.png". A name whose only dot comes first is kept whole.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  const std::string extension = name.substr(dot + 1);
  // The comparison is case-sensitive: "PNG" is stripped, "Png" is not. An unknown ending counts as
  // part of the name.
  for (const char* known : {"png", "PNG", "tiff", "tif", "jpg", "jpeg", "icns"}) {
    if (extension == known) return name.substr(0, dot);
  }
  return name;
}

// Names come from tables and from device values (product IDs); only a plain
// file name may reach the file system.
bool _IsPlainName(const std::string& name) {
  // The public loaders apply this to the stripped name before each call of _LoadFromFolder, which
  // joins the name to a path without a check of its own.
  return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

WBImageRef _LoadFromFolder(const std::string& name, const std::string& folder) {
  if (folder.empty()) return nullptr;
  std::vector<QImage> representations;
  QSizeF points;
  for (int scale = 1; scale <= 3; ++scale) {
    const std::string suffix = scale == 1 ? "" : "@" + std::to_string(scale) + "x";
    const QString path = QString::fromStdString(folder + "/" + name + suffix + ".png");
    if (!QFileInfo::exists(path)) continue;
    QImage image(path);
    // One unreadable file is logged and passed over, so the other scales can still make up the
    // image.
    if (image.isNull()) {
      WB_LOG(imagestore, kLogLevelNotice, "### image file %s unreadable\n", path.toUtf8().constData());
      continue;
    }
    image.setDevicePixelRatio(scale);
    // The point size comes from the lowest scale that loaded. With only an @2x file of 200 by 100
    // pixels the image measures 100 by 50 points. Dividing as double keeps halves, so 101 pixels
    // give 50.5.
    if (points.isEmpty()) points = QSizeF(image.width() / (double)scale, image.height() / (double)scale);
    representations.push_back(std::move(image));
  }
  // An image returned from here therefore has at least one representation and a point size.
  if (representations.empty()) return nullptr;
  return std::make_shared<const WBImage>(name, points, std::move(representations));
}

// The family's row of the name tables; false for a family without one.
struct FamilyNames {
  const char* picture;
  const char* diagram;
  const char* audioDiagram;  // null: the plain diagram
};

// On false the names are left unset, so callers may read them only after true.
bool _FamilyNames(uint32_t family, FamilyNames* names) {
  switch (family) {
    case 3: *names = {"WaveboxHubG", "Wavebox-Hub-G", nullptr}; return true;
    case 4: *names = {"WaveboxRoam", "Wavebox-Roam", "Wavebox-Roam-Audio"}; return true;
    case 5: *names = {"WaveboxHubN", "Wavebox-Hub", nullptr}; return true;
    case 6: *names = {"Vaultbox", "Vault-box", nullptr}; return true;
    case 7:
    case 8: *names = {"Wavebox-8", "Wavebox-8", nullptr}; return true;
    case 10: *names = {"WaveboxRm", "WaveboxRm", "WaveboxRm-Audio"}; return true;
    default: return false;
  }
}

// Counts of 0 and 1 give the Ethernet inset, 2 and more the WAN one.
const char* _InsetByPorts(int ethernetPortCount) {
  return ethernetPortCount < 2 ? "Inset-Regular-Ethernet" : "Inset-Regular-WAN";
}

// "<productID>-<part>" or "<productID>-<part>-Audio".
std::string _ProductAssetName(uint32_t productID, const char* part, bool audio) {
  // Product 130 with part "Info" gives "130-Info", or "130-Info-Audio" for audio.
  return std::to_string(productID) + "-" + part + (audio ? "-Audio" : "");
}

}  // namespace

WBImage::WBImage(std::string name, QSizeF pointSize, std::vector<QImage> representations)
    : m_name(std::move(name)), m_pointSize(pointSize), m_representations(std::move(representations)) {}

ImageBundle ImageStore::mainBundle() {
  // The folder is copied out under the lock, so a lookup keeps the folder it started with even if
  // another thread sets a new one.
  std::lock_guard<std::mutex> hold(gMainBundleLock);
  return ImageBundle{gMainBundleFolder};
}

void ImageStore::setMainBundleFolder(const std::string& folder) {
  std::lock_guard<std::mutex> hold(gMainBundleLock);
  gMainBundleFolder = folder;
}

// With a null bundle this only asks whether the product has cached data. On false the caller's
// bundle is untouched, which the diagram lookup uses to keep the main bundle as its default.
bool ImageStore::cachedBundleForProductID(uint32_t productID, ImageBundle* bundle) {
  WBDataBundleRef cached = WBDataCache_GetBundleForProductID(productID);
  if (!cached) return false;
  if (bundle) bundle->resourceFolder = cached->path + "/Resources";
  return true;
}

ImageStore& ImageStore::sharedImageStore() {
  // Never deleted, so the reference stays valid even while other static objects are being
  // destroyed at exit.
  static ImageStore* shared = new ImageStore();
  return *shared;
}

WBImageRef ImageStore::kitImageOfType(int) { return nullptr; }

WBImageRef ImageStore::imageNamed(const std::string& name) { return imageNamedInBundle(name, mainBundle()); }

WBImageRef ImageStore::imageNamedInBundle(const std::string& name, const ImageBundle& bundle) {
  const std::string base = _StripExtension(name);
  if (!_IsPlainName(base)) {
    WB_LOG(imagestore, kLogLevelNotice, "### image name refused: not a plain file name\n");
    return nullptr;
  }
  // The given bundle wins. Only when it has no such image is a product ID taken from the name and
  // that product's cached bundle tried.
  if (WBImageRef image = _LoadFromFolder(base, bundle.resourceFolder)) return image;
  const uint32_t productID = WBDataCache_GetProductIDFromImageName(base.c_str());
  if (productID == 0) return nullptr;
  ImageBundle cached;
  if (!cachedBundleForProductID(productID, &cached)) return nullptr;
  return _LoadFromFolder(base, cached.resourceFolder);
}

// Looks in the given bundle only, without the second look through a product ID. That suits the
// insets, whose name builder has already picked the bundle.
WBImageRef ImageStore::imageNamedInBundleOfType(const std::string& name, const ImageBundle& bundle,
                                                const std::string&) {
  const std::string base = _StripExtension(name);
  if (!_IsPlainName(base)) {
    WB_LOG(imagestore, kLogLevelNotice, "### image name refused: not a plain file name\n");
    return nullptr;
  }
  return _LoadFromFolder(base, bundle.resourceFolder);
}

// A family's name takes both suffixes: family 4, cropped, gives "WaveboxRoam-2D-cropped", and in
// 3D "WaveboxRoam-3D-cropped~deskel". A product without a family row is named by its number, so
// 130 gives "130-2D~deskel", cropped or not.
std::string ImageStore::imageNameForProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
    uint32_t productID, uint32_t, int32_t deviceKind, bool, bool cropped, bool threeDee) {
  std::string name;
  bool productIDName = false;
  FamilyNames names;
  if (_FamilyNames(MXPProduct_GetProductFamily(productID), &names)) {
    name = names.picture;
  } else if (productID != 0) {
    name = std::to_string(productID);
    productIDName = true;
  } else if (deviceKind == kDeviceKindCertifiedSonacast || deviceKind == kDeviceKindCertifiedAccessory) {
    // An empty name tells the caller that there is no picture, so it skips the lookup.
    return std::string();
  } else {
    name = deviceKind == kDeviceKindSonacast ? "GenericSonacast" : "GenericBase";
  }
  name += threeDee ? "-3D" : "-2D";
  if (cropped && !productIDName) name += "-cropped";
  if (threeDee || productIDName) name += "~deskel";
  WB_LOG(imagestore, kLogLevelTrace, "constructed image name '%s'\n", name.c_str());
  return name;
}

WBImageRef ImageStore::imageForBaseStationWithProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
    uint32_t productID, uint32_t subProductID, int32_t deviceKind, bool small, bool cropped, bool threeDee) {
  const std::string name = imageNameForProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
      productID, subProductID, deviceKind, small, cropped, threeDee);
  WBImageRef image = name.empty() ? nullptr : imageNamedInBundle(name, mainBundle());
  // The second attempt passes product 0, which fails this test, so the recursion goes one level
  // deep at most. The device kind is carried along and can still choose the generic picture.
  if (!image && productID != 0) {
    return imageForBaseStationWithProductIDSubProductIDDeviceKindSmallCroppedThreeDee(0, subProductID, deviceKind,
                                                                                      small, cropped, threeDee);
  }
  WB_LOG(imagestore, kLogLevelTrace, "returning image %s\n", image ? image->name().c_str() : "(null)");
  return image;
}

std::string ImageStore::imageNameForInformationalDiagramSubProductIDDeviceKindAudioImageSmallUseDataCache(
    uint32_t productID, uint32_t, int32_t deviceKind, bool audioImage, bool small, bool* useDataCache) {
  // Cleared first, so each path but the cached one leaves the caller with false.
  if (useDataCache) *useDataCache = false;
  std::string name;
  FamilyNames names;
  if (_FamilyNames(MXPProduct_GetProductFamily(productID), &names)) {
    // A family without an audio diagram falls back to its plain one: family 3 gives
    // "Wavebox-Hub-G" even for audio.
    name = audioImage && names.audioDiagram ? names.audioDiagram : names.diagram;
  } else if (productID != 0 && cachedBundleForProductID(productID, nullptr)) {
    if (useDataCache) *useDataCache = true;
    name = _ProductAssetName(productID, "Info", audioImage);
  } else {
    name = deviceKind == kDeviceKindSonacast || deviceKind == kDeviceKindCertifiedSonacast ? "Generic-Sonacast"
                                                                                            : "Generic-Router";
  }
  // The size suffix must come before the extension, as in "Wavebox-Roam-Audio-Small.png" for
  // family 4. The loader strips the extension again.
  if (small) name += "-Small";
  return name + ".png";
}

WBImageRef ImageStore::imageForInformationalDiagramSubProductIDDeviceKindAudioImageSmall(
    uint32_t productID, uint32_t subProductID, int32_t deviceKind, bool audioImage, bool small) {
  bool fromCache = false;
  const std::string name = imageNameForInformationalDiagramSubProductIDDeviceKindAudioImageSmallUseDataCache(
      productID, subProductID, deviceKind, audioImage, small, &fromCache);
  ImageBundle bundle = mainBundle();
  // If the cached bundle has gone since the name was built, the main bundle stays in place. A miss
  // there leads to the retry as product 0.
  if (fromCache) cachedBundleForProductID(productID, &bundle);
  WBImageRef image = imageNamedInBundle(name, bundle);
  if (!image && productID != 0) {
    return imageForInformationalDiagramSubProductIDDeviceKindAudioImageSmall(0, subProductID, deviceKind, audioImage,
                                                                            small);
  }
  WB_LOG(imagestore, kLogLevelTrace, "returning image %s\n", image ? image->name().c_str() : "(null)");
  return image;
}

// Picks the name and the bundle to load it from together. The bundle starts as the main one and
// changes only when the name is built from a product's cached data.
std::string ImageStore::insetImageNameForInformationalDiagramDeviceKindAudioImageSmallEthernetPortCount(
    uint32_t productID, int32_t deviceKind, bool audioImage, bool small, int ethernetPortCount, ImageBundle* bundle) {
  if (bundle) *bundle = mainBundle();
  const uint32_t family = MXPProduct_GetProductFamily(productID);
  std::string name;
  switch (family) {
    case 4:
    case 10: name = audioImage ? "Inset-Regular-Audio" : _InsetByPorts(ethernetPortCount); break;
    // For these families the port count alone decides; audioImage has no influence.
    case 5:
    case 7:
    case 8: name = _InsetByPorts(ethernetPortCount); break;
    // For two ports and the small size this ends as "Inset-Vault-box-WAN-Small".
    case 6: name = ethernetPortCount < 2 ? "Inset-Vault-box-Ethernet" : "Inset-Vault-box-WAN"; break;
    default: {  // by product, family 3 included
      ImageBundle cached;
      if (productID != 0 && cachedBundleForProductID(productID, &cached)) {
        // Name and folder must change together, because the inset loader searches no other bundle.
        if (bundle) *bundle = cached;
        name = _ProductAssetName(productID, "Inset", audioImage);
      } else if (deviceKind == kDeviceKindSonacast || deviceKind == kDeviceKindCertifiedSonacast) {
        name = "Inset-Regular-Audio";
      } else {
        name = _InsetByPorts(ethernetPortCount);
      }
    }
  }
  if (small) name += "-Small";
  return name;
}

WBImageRef ImageStore::insetImageForInformationalDiagramDeviceKindAudioImageSmallEthernetPortCount(
    uint32_t productID, int32_t deviceKind, bool audioImage, bool small, int ethernetPortCount) {
  ImageBundle bundle;
  const std::string name = insetImageNameForInformationalDiagramDeviceKindAudioImageSmallEthernetPortCount(
      productID, deviceKind, audioImage, small, ethernetPortCount, &bundle);
  return imageNamedInBundleOfType(name, bundle, "png");
}

// Picks one representation by pixel size. With 100x80, 200x160 and 300x240 pixels for 100x80
// points, a scale of 1 takes the first, 2 the second and 3 the third. When nothing fits, the
// result is a null QImage.
QImage ImageStore::cgImageFromImageForContentsScale(const WBImage* image, double contentsScale) {
  WB_LOG(imagestore, kLogLevelTrace, "looking for image rep for scale %.2f\n", contentsScale);
  if (!image) return QImage();
  // Fractions are cut off, so a width of 50.5 points is compared as 50.
  const int pointWidth = (int)image->size().width();
  const int pointHeight = (int)image->size().height();
  const QImage* chosen = nullptr;
  for (const QImage& rep : image->representations()) {
    WB_LOG(imagestore, kLogLevelTrace, "rep size.w = %.2f  rep size.h = %.2f  pixelWidth = %d  pixelHeight = %d\n",
           image->size().width(), image->size().height(), rep.width(), rep.height());
    if (contentsScale <= 1.0) {
      // Only an exact match counts at this scale; an image with just an @2x file yields nothing
      // here.
      if (rep.width() == pointWidth && rep.height() == pointHeight) {
        chosen = &rep;
        break;
      }
    } else if (contentsScale <= 2.0) {
      // Takes the first one larger in both directions, which is the smallest such, since the
      // loader stores them by rising scale.
      if (rep.width() > pointWidth && rep.height() > pointHeight) {
        chosen = &rep;
        break;
      }
    } else if (!chosen || (qint64)rep.width() * rep.height() > (qint64)chosen->width() * chosen->height()) {
      // The areas are compared as 64-bit products so that large images cannot overflow an int. On
      // equal areas the earlier one stays.
      chosen = &rep;  // the largest
    }
  }
  WB_LOG(imagestore, kLogLevelTrace, "returning cgImage %s\n", chosen ? "(found)" : "(null)");
  return chosen ? *chosen : QImage();
}

namespace {

AssistantImage _AssistantImage(const WBImageRef& image) {
  // A missing image becomes an empty AssistantImage, so the assistant receives a value in either
  // case.
  if (!image) return {};
  return AssistantImage{image->size(), image->representations()};
}

// Asks for the flat, uncropped picture, so family 4 is looked up as "WaveboxRoam-2D".
AssistantImage _AssistantProductPicture(uint32_t productID, uint32_t subProductID, int32_t deviceKind, bool small) {
  return _AssistantImage(ImageStore::imageForBaseStationWithProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
      productID, subProductID, deviceKind, small, false, false));
}

AssistantImage _AssistantPortDiagram(uint32_t productID, uint32_t subProductID, int32_t deviceKind, bool audioImage,
                                     bool small) {
  return _AssistantImage(ImageStore::imageForInformationalDiagramSubProductIDDeviceKindAudioImageSmall(
      productID, subProductID, deviceKind, audioImage, small));
}

AssistantImage _AssistantPortInset(uint32_t productID, int32_t deviceKind, bool audioImage, bool small,
                                   int ethernetPortCount) {
  return _AssistantImage(ImageStore::insetImageForInformationalDiagramDeviceKindAudioImageSmallEthernetPortCount(
      productID, deviceKind, audioImage, small, ethernetPortCount));
}

}  // namespace

void ImageStore_RegisterAssistantImageService() {
  // Static because its address is what gets registered; a local would be gone once this function
  // returns.
  static const AssistantImageService service{_AssistantProductPicture, _AssistantPortDiagram, _AssistantPortInset};
  AssistantImageService_Register(&service);
}
