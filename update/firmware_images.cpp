/*
 * Locates, verifies and fetches firmware images, handing bytes out only after their signature has
 * verified. The synchronous copy builds a cache path from the feed entry, tries the file there,
 * and otherwise downloads from the entry's location. The asynchronous form runs that same copy on
 * a worker and posts progress and completion to the main thread. Worker and posted blocks share
 * one reference-counted context, in which a lock guards just the latest progress sample.
 */
#include "update/firmware_images.h"

#include "core/log/log.h"
#include "core/values/atomic_file_write.h"
#include "core/values/cf_typed_value.h"
#include "core/values/file_data.h"
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/main_loop.h"
#include "update/mxp_software_update.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include <sys/stat.h>

// The utilities log in one category, defined with the feed.
WB_LOG_CATEGORY_EXTERN(software_update_utils);

using wb::Dictionary;
using wb::Ref;
using wb::Value;

namespace {

// Dots are fine as long as no two stand together: "7.9.1" passes, while "x..y" is refused although
// it names no parent folder.
bool _IsSafeVersionText(std::string_view version) {
  return version.find('/') == std::string_view::npos && version.find('\\') == std::string_view::npos &&
         version.find('\0') == std::string_view::npos && version.find("..") == std::string_view::npos;
}

bool _FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The location with the https scheme, whatever scheme it named; empty when
// it names none.
std::string _WithHTTPS(const std::string& location) {
  const size_t separator = location.find("://");
  return separator == std::string::npos ? std::string() : "https" + location.substr(separator);
}

// What the worker and the main thread share for one background download.
struct DownloadContext {
  // Holds its own reference, since the caller may release the entry before the worker reads it.
  Ref<Dictionary> entry;
  bool save;
  SUUProgressFunction progress;
  SUUFirmwareCompletion completion;
  void* context;
  URLCancelTokenRef cancel;
  std::mutex lock;
  uint64_t received = 0;  // guarded by lock: the latest sample
  uint64_t expected = 0;  // guarded by lock
};

// Runs during the download with the address of the worker's own shared pointer as context. It
// stores the sample, then posts a block that reads the values when it runs, not when it was
// posted. If samples of 100 and 200 bytes arrive before the main thread gets a turn, both blocks
// report 200.
void _StoreSample(uint64_t received, uint64_t expected, void* context) {
  auto* download = static_cast<std::shared_ptr<DownloadContext>*>(context);
  {
    std::lock_guard<std::mutex> guard((*download)->lock);
    (*download)->received = received;
    (*download)->expected = expected;
  }
  // A copy of the pointer, because the worker's variable may be gone by the time the block runs.
  std::shared_ptr<DownloadContext> shared = *download;
  MainLoop_Post([shared] {
    uint64_t received, expected;
    {
      std::lock_guard<std::mutex> guard(shared->lock);
      received = shared->received;
      expected = shared->expected;
    }
    // Called after the lock is released, so a slow progress handler does not hold up the worker's
    // next sample.
    shared->progress(received, expected, shared->context);
  });
}

}  // namespace

std::string SoftwareUpdateUtilities_CopyFirmwareFilePath(const Value* productID, const char* version) {
  int64_t product = 0;
  // The number must be a whole one from 1 to UINT32_MAX; text such as "120" is refused, and so is
  // 1.5.
  if (!productID || !productID->asNumber() || !productID->asNumber()->exactInt64(&product) || product <= 0 ||
      product > UINT32_MAX) {
    WB_LOG(software_update_utils, kLogLevelError, "### firmware path: no product ID number\n");
    return {};
  }
  if (version && !_IsSafeVersionText(version)) {
    WB_LOG(software_update_utils, kLogLevelError, "### firmware path: a version text that is no file name\n");
    return {};
  }
  const std::string folder = SoftwareUpdateUtilities_CopyCacheFolderPath();
  if (folder.empty()) return {};
  const std::string productFolder = folder + "/" + std::to_string(product) + "/";
  if (!version || !*version) return productFolder;
  return productFolder + version + ".basebinary";
}

MXPStatus SoftwareUpdateUtilities_VerifyFirmwareFile(const std::string& path, Ref<wb::Data>* outData) {
  if (path.empty() || !outData) return kMXPStatus_BadArgument;
  const std::string signaturePath = path + ".signature";
  // Checked before reading, so that a missing file reports NotFound instead of a read error.
  if (!_FileExists(path) || !_FileExists(signaturePath)) {
    WB_LOG(software_update_utils, kLogLevelError, "### firmware file %s or its signature is missing\n", path.c_str());
    return kMXPStatus_NotFound;
  }
  wb::ValuePtr data, signature;
  MXPStatus status = CFDataCreateWithFilePath(path.c_str(), &data);
  if (status == kMXPStatus_NoError) status = CFDataCreateWithFilePath(signaturePath.c_str(), &signature);
  if (status != kMXPStatus_NoError) return status;
  const wb::Data* bytes = data->asData();
  // The verifier takes a 32-bit length; without this limit a file of 4294967297 bytes would be
  // passed on with a length of 1.
  if (bytes->size() > UINT32_MAX) return kMXPStatus_TooLarge;
  status = MXPSoftwareUpdate_VerifySignature(bytes->bytes(), static_cast<uint32_t>(bytes->size()),
                                             signature->asData()->bytes(), signature->asData()->size());
  if (status != kMXPStatus_NoError) {
    WB_LOG(software_update_utils, kLogLevelError, "### firmware file %s: the signature does not verify: %d\n", path.c_str(),
           status);
    return status;
  }
  *outData = Ref<wb::Data>::retain(data->asData());
  return kMXPStatus_NoError;
}

MXPStatus SoftwareUpdateUtilities_CopyFirmwareFile(const Dictionary* entry, bool save, SUUProgressFunction progress,
                                                   void* context, Ref<wb::Data>* outData, URLCancelTokenRef cancel) {
  if (!entry || !outData) return kMXPStatus_BadArgument;
  const Value* productID = entry->get("productID");
  const Value* versionValue = entry->get("version");
  if (!productID || !versionValue || !versionValue->asString()) return kMXPStatus_BadArgument;
  // Built even when nothing will be saved, so an entry whose ID or version cannot form a path
  // fails before any download.
  const std::string path = SoftwareUpdateUtilities_CopyFirmwareFilePath(productID, versionValue->asString()->str().c_str());
  if (path.empty()) return kMXPStatus_BadArgument;
  Ref<wb::Data> data;
  // A failed verification here is not an error for the caller; it only leads on to the download. A
  // hit returns before the location is read.
  if (_FileExists(path) && SoftwareUpdateUtilities_VerifyFirmwareFile(path, &data) == kMXPStatus_NoError) {
    *outData = std::move(data);
    return kMXPStatus_NoError;
  }
  const Value* locationValue = entry->get("location");
  if (!locationValue || !locationValue->asString()) return kMXPStatus_BadArgument;
  std::string location = locationValue->asString()->str();
  bool internal = false;
  CFDictionaryGetTypedValue(entry, &internal, "internal:bool");
  if (!internal) location = _WithHTTPS(location);
  if (location.empty()) return kMXPStatus_BadArgument;
  MXPStatus status =
      SoftwareUpdateUtilities_DownloadVerifiedData(location, location + ".signature", progress, context, &data, cancel);
  if (status != kMXPStatus_NoError) return status;
  if (save) {
    std::error_code error;
    // The error code form does not throw; a folder that could not be made shows up as a failed
    // write below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    status = AtomicFile_Write(path.c_str(), data->span());
    // A failed save fails the whole call: the verified image is dropped and outData stays as it
    // was.
    if (status != kMXPStatus_NoError) {
      WB_LOG(software_update_utils, kLogLevelError, "### firmware image not kept at %s: %d\n", path.c_str(), status);
      return status;
    }
  }
  *outData = std::move(data);
  return kMXPStatus_NoError;
}

MXPStatus SoftwareUpdateUtilities_DownloadFirmwareAsync(const Dictionary* entry, bool save,
                                                        SUUProgressFunction progress,
                                                        SUUFirmwareCompletion completion, void* context,
                                                        URLCancelTokenRef* outCancel) {
  auto download = std::make_shared<DownloadContext>();
  download->entry = Ref<Dictionary>::retain(const_cast<Dictionary*>(entry));
  download->save = save;
  download->progress = progress;
  download->completion = completion;
  download->context = context;
  download->cancel = std::make_shared<URLCancelToken>();
  // Handed over before the work is queued, so the caller can already cancel when the first
  // progress call arrives.
  if (outCancel) *outCancel = download->cancel;
  return DispatchQueue_Async(DispatchQueue_GetConcurrent(), [download] {
    // A non-const copy: the captured pointer is const inside this lambda, and its address could
    // not be passed as the void* context.
    std::shared_ptr<DownloadContext> shared = download;
    auto data = std::make_shared<Ref<wb::Data>>();
    const MXPStatus status = SoftwareUpdateUtilities_CopyFirmwareFile(
        download->entry.get(), download->save, download->progress ? _StoreSample : nullptr, &shared, data.get(),
        download->cancel);
    // Posted after every progress call, so the main thread runs it last.
    MainLoop_Post([download, status, data] {
      // On failure the pointer passed is still valid but the Ref it points to is empty. An image
      // the completion does not move out is released with this block.
      if (download->completion) download->completion(status, data.get(), download->context);
    });
  });
}
