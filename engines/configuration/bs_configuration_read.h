#pragma once
// Reading and joining of the configuration engine: the read request and the
// two joins of the network on which a new device was found, each queued on
// the context's serial queue; and the read with retries that every task of
// the engine runs. The queued operations return at once; their work reports
// through the context's assistant (reports 16 and 17 for a read, 5 and 6 for
// a join, 7 and 8 for the search after it).
#include "engines/configuration/bs_configuration.h"
#include "host/values/value.h"

#include <cstdint>

// -6705 for a bad context or one without a group. The join needs the target
// network's scan record with a network name and BSSID, and does nothing when
// the host is on a network of that name already. The engine is not marked
// running and no task state is set.
MXPStatus BSConfiguration_JoinAsync(BSConfigurationContextRef context);
// The join; after a join that ran and succeeded, for a product with a name
// of its own, the search for the device by the scan record's BSSID (120 s).
// The device found becomes the target (BSConfiguration_SetTargetBase).
MXPStatus BSConfiguration_JoinAndBrowseAsync(BSConfigurationContextRef context);
// -6705 for a bad context or one without a group. Reads the target (the
// codes of `properties`, or every readable one without), asking the user for
// a password when need be; after a cancelled task the target is first
// adopted again with its own record. A read that succeeded then brings
// monitoring in line and adopts a disk task the device is running.
MXPStatus BSConfiguration_ReadPropertiesAsync(BSConfigurationContextRef context, const wb::Array* properties);

// Within the engine.

// The read with retries (workers only: blocks on the device, the keychain and
// the user). -6753 is tried again: 18 times 10 s apart for a record reached
// only through a wide-area domain, else 3 times 6 s apart; -16 leads to the
// keychain once, then to the user while `askUser` (a keychain miss first
// turns the save choice off with `keychainMissTurnsSavingOff`). A password
// the user typed is saved after the read succeeded, when the save choice is
// on. -6735 ends as -16. Report 16 at the start, 17 with the result.
MXPStatus _BSConfiguration_ReadPropertiesForBase(BSConfigurationContextRef context, const wb::Array* properties,
                                                 const wb::Dictionary* record, BSRef ref, bool askUser,
                                                 bool markRunning, bool keychainMissTurnsSavingOff);

// Whether the product has a name of its own: the product table knows it, or
// its cached data bundle holds its short name. The generic name of unknown
// products does not count.
bool _BSConfiguration_ProductHasOwnName(uint32_t productID);
