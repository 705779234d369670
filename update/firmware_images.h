#pragma once
// Firmware images as verified bytes: an image the feed names, downloaded with
// its detached signature (in the background, with progress and completion on
// the main thread), or a file with its ".signature" file beside it. No byte
// is handed out before its signature verifies. Images may be kept in the
// feed's cache folder as "<product ID>/<version>.basebinary".
#include "host/status.h"
#include "host/url/url_loading.h"
#include "host/values/value.h"
#include "update/software_update_feed.h"

#include <string>

// The image's cache path, or the product's folder (ending in "/") when the
// version is null or empty. Only a positive product ID number and a version
// text free of "/", "\", NUL and ".." enter the path; anything else, or no
// cache folder, gives an empty path.
std::string SoftwareUpdateUtilities_CopyFirmwareFilePath(const wb::Value* productID, const char* version);

// The file's bytes once the file beside it named with ".signature" verifies
// them. -6705 without path or out data; -6727 when either file is missing;
// the read's error number; the verification's status (-6754 for a signature
// of another file).
MXPStatus SoftwareUpdateUtilities_VerifyFirmwareFile(const std::string& path, wb::Ref<wb::Data>* outData);

// The image of a feed firmware entry ("productID", "version", "location",
// "internal"): the cached one when it verifies, else downloaded over https
// (an internal entry keeps its scheme) and verified; kept in the cache with
// `save`. -6705 for an entry without product ID, version or location, and
// for one whose ID or version cannot enter a path; download and signature
// failures as they come (-6723 when cancelled).
MXPStatus SoftwareUpdateUtilities_CopyFirmwareFile(const wb::Dictionary* entry, bool save,
                                                   SUUProgressFunction progress, void* context,
                                                   wb::Ref<wb::Data>* outData, URLCancelTokenRef cancel = nullptr);

// Called once on the main thread with the status and the image (taken over
// by the completion; null on failure).
using SUUFirmwareCompletion = void (*)(MXPStatus status, wb::Ref<wb::Data>* data, void* context);

// Runs SoftwareUpdateUtilities_CopyFirmwareFile on the shared concurrent
// queue. Progress calls reach `progress` on the main thread with the latest
// sample, all before the completion. `outCancel` (may be null) receives the
// token that cancels the download; the completion then gets -6723.
MXPStatus SoftwareUpdateUtilities_DownloadFirmwareAsync(const wb::Dictionary* entry, bool save,
                                                        SUUProgressFunction progress,
                                                        SUUFirmwareCompletion completion, void* context,
                                                        URLCancelTokenRef* outCancel = nullptr);
