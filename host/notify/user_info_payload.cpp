/*
 * Turns a user-info dictionary into XML property-list bytes and back; both directions clear their
 * output first and fill it only on success, so a failure leaves it empty or null.
 */
#include "host/notify/user_info_payload.h"

#include "host/values/xml_plist.h"

#include <vector>

namespace wb {

MXPStatus UserInfoPayload_Encode(const Dictionary* userInfo, QByteArray* outBytes) {
  outBytes->clear();
  if (!userInfo) return kMXPStatus_NoError;
  std::vector<uint8_t> bytes;
  MXPStatus status = PropertyList_WriteXML(*userInfo, &bytes);
  if (status != kMXPStatus_NoError) return status;
  // A payload of exactly 1 << 20 = 1048576 bytes still passes, as it does in Decode.
  if (bytes.size() > size_t(kUserInfoPayload_MaxBytes)) return kMXPStatus_TooLarge;
  *outBytes = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  return kMXPStatus_NoError;
}

MXPStatus UserInfoPayload_Decode(const QByteArray& bytes, Ref<Dictionary>* outUserInfo) {
  outUserInfo->reset();
  if (bytes.isEmpty()) return kMXPStatus_NoError;
  // Checked before parsing, so the XML reader never gets an oversized payload.
  if (bytes.size() > kUserInfoPayload_MaxBytes) return kMXPStatus_TooLarge;
  ValuePtr value;
  MXPStatus status = PropertyList_ReadXML(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
      Mutability::Immutable, &value);
  if (status != kMXPStatus_NoError) return status;
  // A well-formed property list may have another root, such as an array.
  if (!value || !value->isDictionary()) return kMXPStatus_WrongKind;
  *outUserInfo = Ref<Dictionary>::retain(value->asDictionary());
  return kMXPStatus_NoError;
}

}  // namespace wb
