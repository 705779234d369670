// Interim accessors of "raNm" and "raCr": they read and write the stored
// value itself. The network-name and pass-phrase accessors ("bsRN", "bsSK"
// pairs) of the radio accessors replace them in the routing table.
#include "device/basestation/basestation.h"

MXPStatus BaseStation::_StoredRadioValue_interim(const char* path, wb::Value** outValue, int which) {
  RawAccess raw(*this);
  return GetPropertyCFInternal(path, outValue, which);
}

MXPStatus BaseStation::_SetStoredRadioValue_interim(const char* path, wb::Value* value, int which) {
  RawAccess raw(*this);
  return SetPropertyCF(path, value, which);
}
