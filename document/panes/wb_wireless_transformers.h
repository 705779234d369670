#pragma once
// The value transformers the Wireless tab's form names, registered by name
// (none reverses):
// - "WBGuestWirelessSecurityHiddenTransformer": true when the guest security
//   mode is 1 (none: the guest password fields hide);
// - "WBRadioChannelSelectionLabelTransformer": the "RadioChannelsLabel" text
//   for true, else "RadioChannelLabel";
// - "WBWirelessSecurityTabTransformer" and "WBWirelessNetworkModeTabTransformer":
//   their input ignored, the security tab (0 nothing, 1 passwords, 2 RADIUS)
//   of the selected security mode, and the network-mode section (0 create,
//   1 join, 2 extend, 3 off) of the selected network mode, of the current
//   document's wireless model; 0 without one.
// Main thread only.

void WBWirelessTransformers_Register();
