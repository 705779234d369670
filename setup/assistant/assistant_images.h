#pragma once
// The product images the setup assistant's pages show: a device's picture,
// the diagram of its ports and the close-up of them. The image store of the
// software-update layer, above this one, registers its implementation at
// start-up (ImageStore_RegisterAssistantImageService); until then every
// image is empty. Header only, so that the registering layer links nothing
// of the assistant's. Registration happens before the first page is drawn;
// the look-ups run on the main thread.
#include <QImage>
#include <QSizeF>

#include <atomic>
#include <cstdint>
#include <vector>

// An image of one size in points, one bitmap per scale (smallest first);
// empty when there is none.
struct AssistantImage {
  QSizeF pointSize;
  std::vector<QImage> representations;

  bool isNull() const { return representations.empty(); }
  // The representation for a screen's scale: the first one with at least
  // that many pixels per point, else the largest; a null image when empty.
  QImage forScale(double scale) const {
    for (const QImage& image : representations) {
      if (image.width() >= pointSize.width() * scale && image.height() >= pointSize.height() * scale) return image;
    }
    return representations.empty() ? QImage() : representations.back();
  }
};

struct AssistantImageService {
  // The device's picture; the generic picture for a product without one.
  AssistantImage (*productPicture)(uint32_t productID, uint32_t subProductID, int32_t deviceKind, bool small);
  // The informational diagram of its ports; the generic diagram for a
  // product without one.
  AssistantImage (*portDiagram)(uint32_t productID, uint32_t subProductID, int32_t deviceKind, bool audioImage,
                                bool small);
  // The close-up of its ports; empty for a product without one.
  AssistantImage (*portInset)(uint32_t productID, int32_t deviceKind, bool audioImage, bool small,
                              int ethernetPortCount);
};

inline std::atomic<const AssistantImageService*>& AssistantImageService_Slot() {
  static std::atomic<const AssistantImageService*> registered{nullptr};
  return registered;
}

// `service` (null unregisters) must live until it is replaced.
inline void AssistantImageService_Register(const AssistantImageService* service) {
  AssistantImageService_Slot().store(service, std::memory_order_release);
}

inline AssistantImage AssistantImages_ProductPicture(uint32_t productID, uint32_t subProductID, int32_t deviceKind,
                                                     bool small) {
  const AssistantImageService* service = AssistantImageService_Slot().load(std::memory_order_acquire);
  return service && service->productPicture ? service->productPicture(productID, subProductID, deviceKind, small)
                                            : AssistantImage{};
}

inline AssistantImage AssistantImages_PortDiagram(uint32_t productID, uint32_t subProductID, int32_t deviceKind,
                                                  bool audioImage, bool small) {
  const AssistantImageService* service = AssistantImageService_Slot().load(std::memory_order_acquire);
  return service && service->portDiagram ? service->portDiagram(productID, subProductID, deviceKind, audioImage, small)
                                         : AssistantImage{};
}

inline AssistantImage AssistantImages_PortInset(uint32_t productID, int32_t deviceKind, bool audioImage, bool small,
                                                int ethernetPortCount) {
  const AssistantImageService* service = AssistantImageService_Slot().load(std::memory_order_acquire);
  return service && service->portInset
             ? service->portInset(productID, deviceKind, audioImage, small, ethernetPortCount)
             : AssistantImage{};
}
