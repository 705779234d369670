#pragma once
// The update feed's signature and merge: a detached signature checked against
// the three public keys of the feed's signer, a second feed merged into a
// first, and the newest program version for an operating-system version. No
// input or output; any thread may call. Returned feeds belong to the caller;
// records handed out by the version choice are borrowed from the feed.
#include "core/text/number_text.h"
#include "host/crypto/rsa_verify.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

// -1, 0 or 1: `a` older than, equal to or newer than `b` in the version order
// of packed versions (the upper 24 bits, then the pre-release number less
// one modulo 256, so a final release sorts after its own pre-releases).
int MXPSoftwareUpdate_CompareVersions(NumVersion a, NumVersion b);

// The SHA-1 digest of the bytes checked by MXPSoftwareUpdate_VerifyDigest.
MXPStatus MXPSoftwareUpdate_VerifySignature(const void* bytes, uint32_t length, const uint8_t* signature,
                                            size_t signatureLength);
// Tries the keys in order: 0 as soon as one verifies, else the status of the
// third key's attempt (-6754 for a signature it does not take, -6742 when the
// key cannot be built).
MXPStatus MXPSoftwareUpdate_VerifyDigest(const uint8_t digest[kHostSHA1Length], const uint8_t* signature,
                                         size_t signatureLength);
// 0 for a valid PKCS #1 v1.5 signature of the digest under the 294-byte key;
// -6754 when it is not; -6742 for key bytes that are no RSA public key;
// -6728 without memory.
MXPStatus MXPSoftwareUpdate_VerifyDigestWithKey(const uint8_t digest[kHostSHA1Length], const uint8_t* signature,
                                                size_t signatureLength, const uint8_t* key);

// A mutable deep copy of `first` with `second` merged in: the program entry
// replaced by a newer one or its "allVersions" extended by an equal or older
// one's, the other edition's entry replaced by a newer one, and the firmware
// entries `first` lacks appended with "internal" = true. -6705 for a missing
// argument, -6728 and -6756 as the merge finds; `first` is never changed and
// `outMerged` is set on success only.
MXPStatus MXPSoftwareUpdate_MergeFeeds(const wb::Dictionary* first, const wb::Dictionary* second,
                                       wb::Ref<wb::Dictionary>* outMerged);

// The newest version record of the program entry under `key` that suits the
// operating-system version (major and minor only when `majorMinorOnly`);
// `outNeedsOSUpdate` (may be null) tells whether, with major-and-minor
// matching, the record needs a later patch release of that system. -6705 for
// a missing argument, a zero version or an empty "allVersions"; -6727 when no
// record suits; the getter's status for unreadable values.
MXPStatus MXPSoftwareUpdate_GetNewestWBVersionDictForSystemVersion(const wb::Dictionary* feed, const char* key,
                                                                   NumVersion systemVersion, bool majorMinorOnly,
                                                                   const wb::Dictionary** outRecord,
                                                                   bool* outNeedsOSUpdate);
