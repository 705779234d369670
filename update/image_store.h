#pragma once
// The product pictures the topology view, the popovers and the setup
// assistant draw: a base station's picture by product, the assistant's port
// diagrams and their insets, and any named image of the program, with the
// product-data cache's bundles as fall-back for products only the cache
// knows. Images are files "<name>.png" (1x), "<name>@2x.png" and
// "<name>@3x.png" of a resource folder. Main thread or any one thread at a
// time (QImage reads only).
#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An image with several representations of one size in points: one bitmap
// per scale that exists on disk, smallest first.
class WBImage {
 public:
  WBImage(std::string name, QSizeF pointSize, std::vector<QImage> representations);
  const std::string& name() const { return m_name; }
  QSizeF size() const { return m_pointSize; }
  const std::vector<QImage>& representations() const { return m_representations; }

 private:
  std::string m_name;
  QSizeF m_pointSize;
  std::vector<QImage> m_representations;
};
using WBImageRef = std::shared_ptr<const WBImage>;

// A folder of image resources: the program's own images, or the "Resources"
// folder of a product's cached identity bundle.
struct ImageBundle {
  std::string resourceFolder;
};

class ImageStore {
 public:
  // The program's images (the build's resources/images/ unless changed).
  static ImageBundle mainBundle();
  static void setMainBundleFolder(const std::string& folder);
  // The cached identity bundle of the product; false when there is none.
  static bool cachedBundleForProductID(uint32_t productID, ImageBundle* bundle);

  // One instance for whoever wants one; nothing needs it.
  static ImageStore& sharedImageStore();
  // There are no toolkit images: always null.
  static WBImageRef kitImageOfType(int type);

  static WBImageRef imageNamed(const std::string& name);
  // The image of the name (an extension removed) in the bundle; else, for a
  // name that encodes a product ID, the same name from that product's cached
  // bundle; else null. A name that is not a plain file name gives null.
  static WBImageRef imageNamedInBundle(const std::string& name, const ImageBundle& bundle);
  // The bundle's image of that name only (the type is not used).
  static WBImageRef imageNamedInBundleOfType(const std::string& name, const ImageBundle& bundle,
                                             const std::string& type);

  // "WaveboxHubN-3D~deskel", "WaveboxHubN-2D-cropped", "120-2D~deskel",
  // "GenericBase-2D"; empty for product ID 0 of device kinds 3 and 4. The
  // sub-product ID and the small flag have no effect.
  static std::string imageNameForProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
      uint32_t productID, uint32_t subProductID, int32_t deviceKind, bool small, bool cropped, bool threeDee);
  // The picture of the product, else the generic picture of product ID 0.
  static WBImageRef imageForBaseStationWithProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
      uint32_t productID, uint32_t subProductID, int32_t deviceKind, bool small, bool cropped, bool threeDee);

  // The port diagram's file name ("Wavebox-Hub-Small.png"); `useDataCache`
  // (may be null) tells whether it names a picture of the product's cached bundle.
  static std::string imageNameForInformationalDiagramSubProductIDDeviceKindAudioImageSmallUseDataCache(
      uint32_t productID, uint32_t subProductID, int32_t deviceKind, bool audioImage, bool small, bool* useDataCache);
  static WBImageRef imageForInformationalDiagramSubProductIDDeviceKindAudioImageSmall(
      uint32_t productID, uint32_t subProductID, int32_t deviceKind, bool audioImage, bool small);
  // The close-up of the ports; no fall-back to product ID 0.
  static WBImageRef insetImageForInformationalDiagramDeviceKindAudioImageSmallEthernetPortCount(
      uint32_t productID, int32_t deviceKind, bool audioImage, bool small, int ethernetPortCount);
  // The inset's name and bundle, as the inset above loads it.
  static std::string insetImageNameForInformationalDiagramDeviceKindAudioImageSmallEthernetPortCount(
      uint32_t productID, int32_t deviceKind, bool audioImage, bool small, int ethernetPortCount,
      ImageBundle* bundle);

  // The representation for a layer's contents scale: up to 1.0 the first
  // whose pixel size equals the point size, up to 2.0 the first with more
  // pixels than points both ways, above 2.0 the largest one; a null image
  // when none fits.
  static QImage cgImageFromImageForContentsScale(const WBImage* image, double contentsScale);

 private:
  ImageStore() = default;
};

// Registers the store as the setup assistant's image service (its product
// pictures, port diagrams and insets); called once at start-up.
void ImageStore_RegisterAssistantImageService();
