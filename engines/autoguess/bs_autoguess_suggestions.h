#pragma once
// The suggestions a guess makes: each names one recommendation and carries
// the records and settings a front end needs to carry it out. They are
// appended to the context's suggestions in the order they were made; the
// restore offers of the earlier configuration come first, the offer of the
// terminal state last. Values are shared references, not copies.
#include "engines/autoguess/bs_autoguess.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

// Keys of a suggestion.
inline constexpr char kBSAutoGuess_Recommendation[] = "BSAutoGuess_Recommendation";
inline constexpr char kBSAutoGuess_FinalState[] = "BSAutoGuess_FinalState";
inline constexpr char kBSAutoGuess_StateTrace[] = "BSAutoGuess_StateTrace";
inline constexpr char kBSAutoGuess_RestoreNetworkMode[] = "BSAutoGuess_RestoreNetworkMode";
inline constexpr char kBSAutoGuess_NoRestoreReason[] = "BSAutoGuess_NoRestoreReason";
inline constexpr char kBSAutoGuessSetupOptionKey_NoConfigureReason[] =
    "kBSAutoGuessSetupOptionKey_NoConfigureReason";
inline constexpr char kBSAutoGuess_RestoreData[] = "BSAutoGuess_RestoreData";
inline constexpr char kBSAutoGuess_UnconfiguredBase[] = "BSAutoGuess_UnconfiguredBase";
inline constexpr char kBSAutoGuess_UnconfiguredBaseSettings[] =
    "BSAutoGuess_UnconfiguredBaseSettings";
inline constexpr char kBSAutoGuess_UnconfiguredNetwork[] = "BSAutoGuess_UnconfiguredNetwork";
inline constexpr char kBSAutoGuess_SourceBase[] = "BSAutoGuess_SourceBase";
inline constexpr char kBSAutoGuess_SourceBaseSettings[] = "BSAutoGuess_SourceBaseSettings";
inline constexpr char kBSAutoGuess_SourceNetwork[] = "BSAutoGuess_SourceNetwork";
inline constexpr char kBSAutoGuess_AskUserList[] = "BSAutoGuess_AskUserList";

// Recommendations.
inline constexpr char kBSSetupRecommend_OfferCreate[] = "BSSetupRecommend_OfferCreate";
inline constexpr char kBSSetupRecommend_OfferJoinNetwork[] = "BSSetupRecommend_OfferJoinNetwork";
inline constexpr char kBSSetupRecommend_OfferExtendWirelessly[] =
    "BSSetupRecommend_OfferExtendWirelessly";
inline constexpr char kBSSetupRecommend_OfferExtendOverEthernet[] =
    "BSSetupRecommend_OfferExtendOverEthernet";
inline constexpr char kBSSetupRecommend_OfferReplace[] = "BSSetupRecommend_OfferReplace";
inline constexpr char kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable[] =
    "BSSetupRecommend_OfferReplaceSourceIsUnconfigurable";
inline constexpr char kBSSetupRecommend_OfferReplaceConfiguration[] =
    "BSSetupRecommend_OfferReplaceConfiguration";
inline constexpr char kBSSetupRecommend_OfferRestore[] = "BSSetupRecommend_OfferRestore";
inline constexpr char kBSSetupRecommend_OfferNoRestore[] = "BSSetupRecommend_OfferNoRestore";
inline constexpr char kBSSetupRecommend_AskUserChooseBaseWired[] =
    "BSSetupRecommend_AskUserChooseBaseWired";
inline constexpr char kBSSetupRecommend_AskUserChooseBaseWireless[] =
    "BSSetupRecommend_AskUserChooseBaseWireless";
inline constexpr char kBSSetupRecommend_AskUserChooseNetworkToJoin[] =
    "BSSetupRecommend_AskUserChooseNetworkToJoin";
inline constexpr char kBSSetupRecommend_NoNetworkToJoin[] = "BSSetupRecommend_NoNetworkToJoin";
inline constexpr char kBSSetupRecommend_UseWBFor80211g[] = "BSSetupRecommend_UseWBFor80211g";
inline constexpr char kBSSetupRecommend_DeviceIsTooNewToSetUp[] =
    "BSSetupRecommend_DeviceIsTooNewToSetUp";
inline constexpr char kBSSetupRecommend_FirmwareUpdateRequired[] =
    "BSSetupRecommend_FirmwareUpdateRequired";
inline constexpr char kBSSetupRecommend_TellUserCannotFindDevices[] =
    "BSSetupRecommend_TellUserCannotFindDevices";
inline constexpr char kBSSetupRecommend_WaitForBaseStation[] =
    "BSSetupRecommend_WaitForBaseStation";

// Why no restore is offered.
enum : int32_t {
  kBSAutoGuessNoRestoreReason_None = -1,
  kBSAutoGuessNoRestoreReason_NetworkNotFound = 2,    // not found by a directed scan
  kBSAutoGuessNoRestoreReason_WiFiOffNoWAN = 3,       // Wi-Fi off and the WAN port not connected
  kBSAutoGuessNoRestoreReason_DHCPRangeConflict = 4,  // conflicts with the network on the WAN port
};
// Why the existing base station cannot be configured.
enum : int32_t {
  kBSAutoGuessNoConfigureReason_None = -1,
  kBSAutoGuessNoConfigureReason_OldModel = 1,       // products 3 and 102
  kBSAutoGuessNoConfigureReason_NoSRPFirmware = 2,  // firmware older than 7.3.1
};

// Builds one suggestion and appends it to the context's suggestions. Mode and
// reason -1 stand for none; every text and record may be null. The base
// stations' settings come from the guess's cache without a prompt (none for
// DeviceIsTooNewToSetUp and UseWBFor80211g): when the new base station
// cannot be read only because it needs the secure login it lacks, the
// recommendation becomes FirmwareUpdateRequired; when it cannot be read for
// another reason, -6727 and nothing is appended; an unreadable source base
// is given without settings. -6705 without a context or its suggestions;
// -6728; other read failures pass through.
MXPStatus __SetupOfferToDoSomething(int32_t state, wb::Array* trace, int32_t restoreMode,
                                    int32_t reason, const wb::String* restoreData,
                                    const char* recommendation,
                                    const wb::Dictionary* unconfiguredBase,
                                    const wb::Dictionary* unconfiguredNetwork,
                                    const wb::Dictionary* sourceBase,
                                    const wb::Dictionary* sourceNetwork,
                                    const wb::Array* askUserList, AutoGuessContextRef context);
// The offer with that recommendation and nothing else.
MXPStatus _SetupOfferTellUserCannotFindDevices(int32_t state, wb::Array* trace,
                                               AutoGuessContextRef context);
MXPStatus _SetupOfferWaitForBaseStation(int32_t state, wb::Array* trace,
                                        AutoGuessContextRef context);
