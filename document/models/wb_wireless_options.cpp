/*
 * Supplies construction, copying and the 5 GHz mode test for the wireless options. A new object
 * starts watching its own properties at once, while copy() writes the fields directly, past the
 * setters, and so raises no change signals for them.
 */
#include "document/models/wb_wireless_options.h"

#include "core/log/log.h"

WB_LOG_CATEGORY_DEFINE(wireless_options, "wireless_options", kLogLevelNotice, 0);

WBWirelessOptions::WBWirelessOptions(QObject* parent) : WBSubproperty(parent) {
  // The empty list exempts no property, so a write through any setter here counts as a change of
  // the model.
  startObservingModelChangePropertiesWithIgnoreList({});
}

WBWirelessOptions::~WBWirelessOptions() { WB_LOG(wireless_options, kLogLevelTrace, "%s\n", __func__); }

bool WBWirelessOptions::isFiveGigaherzRadioMode(int radioMode) {
  // Mode 5 gives true; 0, the value before loading, gives false.
  return radioMode == 4 || radioMode == 5 || radioMode == 8 || radioMode == 10;
}

// With a null parent the caller owns the result.
WBWirelessOptions* WBWirelessOptions::copy(QObject* parent) const {
  auto* options = new WBWirelessOptions(parent);
  options->setValid(storedValid());
  // Errors are cloned with their containers, so editing one object's list leaves the other's
  // alone.
  if (storedErrors()) {
    options->setErrors(wb::Ref<wb::Array>::adopt(
        wb::ValueDeepCopy(storedErrors().get(), wb::Mutability::MutableContainers).leak()->asArray()));
  }
  options->setSetupController(setupController());
  // Member by member, so that the copy's own change tracking stays quiet.
  options->m_showRadioMode = m_showRadioMode;
  options->m_showChannels = m_showChannels;
  options->m_networkName5GHzIsDifferent = m_networkName5GHzIsDifferent;
  options->m_networkName5GHz = m_networkName5GHz;
  options->m_closedNetwork = m_closedNetwork;
  // Qt lists are implicitly shared: assignment is cheap, and the first write to either side
  // detaches it.
  options->m_regulatoryRegions = m_regulatoryRegions;
  options->m_selectedRegulatoryRegion = m_selectedRegulatoryRegion;
  options->m_radioMode = m_radioMode;
  options->m_radioModes = m_radioModes;
  options->m_allRadioModes = m_allRadioModes;
  options->m_channelsManual = m_channelsManual;
  options->m_twoPointFourGigaherzChannels = m_twoPointFourGigaherzChannels;
  options->m_fiveGigaherzChannels = m_fiveGigaherzChannels;
  options->m_twoPointFourGigaherzChannelAuto = m_twoPointFourGigaherzChannelAuto;
  options->m_fiveGigaherzChannelAuto = m_fiveGigaherzChannelAuto;
  options->m_twoPointFourGigaherzChannel = m_twoPointFourGigaherzChannel;
  options->m_fiveGigaherzChannel = m_fiveGigaherzChannel;
  options->m_twoPointFourGigaherzChannelOff = m_twoPointFourGigaherzChannelOff;
  options->m_fiveGigaherzChannelOff = m_fiveGigaherzChannelOff;
  options->setDataLoaded(dataLoaded());
  return options;
}
