#pragma once
// Changing setting values by setting key through a settings context: the
// value converted into the form the device model stores, written as a
// pending change of the target's device model at the path the key stands
// for, and the consequences other settings must follow (the router mode
// from the two network switches, the DHCP ranges from a chosen private
// network, the host name from the device name, the security modes from an
// 802.11 mode, ...). Nothing reaches the device: the configuration engine
// writes the pending changes later. Runs on the caller's thread (the
// screens' main thread); each device-model call takes the model's lock, a
// set with its consequences is not atomic as a whole.
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_table.h"

// Stores the value of the key as a pending change and applies its
// consequences. 0 when nothing else needs showing again;
// kMXPStatus_SettingsChanged (-7790) when other settings may have changed
// and the screens re-read every value; else the status of the step that
// failed (the steps before it stay done). kMXPStatus_BadArgument for a
// missing argument or without a target; kMXPStatus_NotFound for a virtual
// key that cannot be set; kMXPStatus_WrongSize (-6743) when a consequence
// needs a number and the value is not one.
MXPStatus SettingsContext_SetValueForSettingKey(SettingsContextRef context, const char* key, const wb::Value* value);

// The value of the key in the form the device model stores it (lists
// wrapped as the device keeps them, time descriptions as access-time rules,
// firewall entries merged and cleaned, the automatic switches as mode and
// channel numbers). The caller owns the result. Converting
// "80211Mode.automatic" sets the context's automatic wireless mode state.
// kMXPStatus_BadArgument for a missing argument or firewall entries that
// are no list; kMXPStatus_WrongKind for another list or switch of the wrong
// kind; kMXPStatus_NotFound for an empty access-control list;
// kMXPStatus_OutOfRange for a weekday mask beyond the seven days;
// kMXPStatus_NoMemory when a copy cannot be made; else the status of a read
// that failed.
MXPStatus SettingsContext_CopyDeviceValue(SettingsContextRef context, const char* key, const wb::Value* value,
                                          wb::ValuePtr* outStoredValue);

// Moves the main ("DHCPRange.selector") or the guest
// ("DHCPGuestRange.selector") DHCP range into the private network of a
// choice ("DHCPPrivateRange.<choice>" of the "WaveboxSettings" strings).
// A guest range sharing the main range's network moves on to the next third
// octet. kMXPStatus_BadArgument for a missing argument, another key or no
// target; kMXPStatus_NotFound for a choice without a network.
MXPStatus SettingsContext_ApplyDHCPRangeSelector(SettingsContextRef context, const char* selectorKey,
                                                 const wb::Value* choice);
