#pragma once
// Setup options: how the choices of a setup (a settings mode and its options
// dictionary) become settings of the target's device model. Nothing here
// writes the device; the write that follows does. The setters change the
// model through the target handle and return the first failure.
//
// A bad context below is a null handle or one whose tag is not "noma".
#include "engines/configuration/bs_configuration.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

// A Wi-Fi security mode as the Wi-Fi service numbers it (1 open, 4 WPA,
// 5 WPA/WPA2, 7 WPA2, ...).
using BSSecMode = int32_t;

// Keys of a setup's options dictionary.
inline constexpr char kBSAutoGuessSetupOptionKey_BaseName[] = "kBSAutoGuessSetupOptionKey_BaseName";
inline constexpr char kBSAutoGuessSetupOptionKey_TargetBase[] = "kBSAutoGuessSetupOptionKey_TargetBase";
inline constexpr char kBSAutoGuessSetupOptionKey_TargetSettings[] = "kBSAutoGuessSetupOptionKey_TargetSettings";
inline constexpr char kBSAutoGuessSetupOptionKey_TargetNetwork[] = "kBSAutoGuessSetupOptionKey_TargetNetwork";
inline constexpr char kBSAutoGuessSetupOptionKey_SourceNetwork[] = "kBSAutoGuessSetupOptionKey_SourceNetwork";
inline constexpr char kBSAutoGuessSetupOptionKey_NetworkName[] = "kBSAutoGuessSetupOptionKey_NetworkName";
inline constexpr char kBSAutoGuessSetupOptionKey_NetworkPassword[] = "kBSAutoGuessSetupOptionKey_NetworkPassword";
inline constexpr char kBSAutoGuessSetupOptionKey_BasePassword[] = "kBSAutoGuessSetupOptionKey_BasePassword";
inline constexpr char kBSAutoGuessSetupOptionKey_SonacastPassword[] = "kBSAutoGuessSetupOptionKey_SonacastPassword";
inline constexpr char kBSAutoGuessSetupOptionKey_ConfigChangeLogDict[] =
    "kBSAutoGuessSetupOptionKey_ConfigChangeLogDict";
inline constexpr char kBSAutoGuessSetupOptionKey_SourceBase[] = "kBSAutoGuessSetupOptionKey_SourceBase";
inline constexpr char kBSAutoGuessSetupOptionKey_SourceSettings[] = "kBSAutoGuessSetupOptionKey_SourceSettings";
inline constexpr char kBSAutoGuessSetupOptionKey_SkipInternetTests[] =
    "kBSAutoGuessSetupOptionKey_SkipInternetTests";
inline constexpr char kBSAutoGuessSetupOptionKey_GuestNetwork_On[] = "kBSAutoGuessSetupOptionKey_GuestNetwork_On";
inline constexpr char kBSAutoGuessSetupOptionKey_GuestNetwork_Name[] =
    "kBSAutoGuessSetupOptionKey_GuestNetwork_Name";
inline constexpr char kBSAutoGuessSetupOptionKey_GuestNetwork_Security[] =
    "kBSAutoGuessSetupOptionKey_GuestNetwork_Security";
inline constexpr char kBSAutoGuessSetupOptionKey_GuestNetwork_Password[] =
    "kBSAutoGuessSetupOptionKey_GuestNetwork_Password";
inline constexpr char kBSAutoGuessSetupOptionKey_DiskSharing_Password[] =
    "kBSAutoGuessSetupOptionKey_DiskSharing_Password";
// Set by whoever hands the options over: whether the recommendation was
// accepted as the recommendation engine made it.
inline constexpr char kBSAutoGuessSetupOptionKey_RecommendationIsAutomatic[] =
    "kBSAutoGuessSetupOptionKey_RecommendationIsAutomatic";
// Extending wirelessly by joining the maker's network as a client.
inline constexpr char kBSAutoGuessSetupOptionKey_ExtendOption_JoinVanto[] =
    "kBSAutoGuessSetupOptionKey_ExtendOption_JoinVanto";

// Turns the options into settings of the target for the context's settings
// mode. -6718 bad context; -6705 no options or mode 0; -6727 without a base
// name (before anything changes). Finds and reads the target first when the
// options name only the network it was seen on (a worker then: it joins and
// reads). Sets up the WAN management flags, applies the mode's options (-6735
// for a mode without any), records the source base station of modes 6 to 9
// and 12, and sets the device name last. The first failure is returned.
// A device name, password, network name or streaming password longer than
// the device takes ends it with kMXPStatus_SizeOutOfRange, before the write
// sends anything.
MXPStatus _BSConfiguration_UpdateSettingsWithConfigOptions(BSConfigurationContextRef context,
                                                           const wb::Dictionary* options);

// Mode 2: the target joins the scan record's network as a client. -6705
// without a context, scan record or target handle; -6727 when the record has
// no network name. A configured target gets "waCV" 768. The password is set
// only for a secured network (security mode other than 1).
MXPStatus BSConfiguration_SetSettingsToJoinNetwork(BSConfigurationContextRef context,
                                                   const wb::Dictionary* scanRecord, BSSecMode securityMode,
                                                   const wb::String* password);

// Mode 1: the target creates the named network. -6705 without a context with
// a target handle or a name, or without a password for a secured network.
// `unused` has no effect.
MXPStatus BSConfiguration_SetSettingsToCreateNetwork(BSConfigurationContextRef context, const wb::String* name,
                                                     BSSecMode securityMode, const wb::String* password,
                                                     bool unused);

// -6705 without a context with a target handle. An unconfigured target
// ("syFl" bit 0x40) gets "bsSW" false and, when its "seFl" & 0x10001 is
// 0x10000, "bsWC" false; a configured one is left alone.
MXPStatus BSConfiguration_SetupSecureWANManagementFlags(BSConfigurationContextRef context);

// The guest-network options (also the guest prompt's answer). -6705 without a
// context with a target handle. Without the on key nothing changes; a name or
// security mode not given keeps the device's; a secured guest network needs
// its password (-6727 when it is empty or missing). A name longer than the
// device takes is kMXPStatus_SizeOutOfRange.
MXPStatus _BSConfiguration_UpdateSettingsWithGuestNetworkOptions(BSConfigurationContextRef context,
                                                                 const wb::Dictionary* options);

// A mutable deep copy of the source settings' "WiFi" dictionary, cut down to
// what the target of `mode` may take over. -6705 bad context or null
// arguments; -6728 without "WiFi" or "feat" in the source settings; -6756
// when "WiFi" is not a dictionary. The copy is the caller's; nothing is handed
// out on failure.
MXPStatus _BSConfiguration_CopySourceWiFIPlistForImport(BSConfigurationContextRef context, uint32_t mode,
                                                        const wb::Dictionary* sourceSettings,
                                                        wb::Ref<wb::Dictionary>* outWiFi);
