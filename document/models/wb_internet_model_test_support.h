#pragma once
// What the Internet tab's tests script a device with: the allowed values of
// the method, IPv6 and PPPoE menus, a DHCP device with its WAN addresses and
// idle disconnect, radios that create a network, and the wide-area switch
// answered as the settings protocol answers an applied value (-7790). Test
// code only.
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "testing/document_setup/fake_setup_controller.h"

inline void InternetTest_ScriptDevice(FakeSetupController& fake) {
  fake.setPossibleValues("bsIC", {6, 7, 2});
  fake.setPossibleValues("bs6C", {0, 1, 2});
  fake.setPossibleValues("bs6M", {0, 1}, {2});
  fake.setPossibleValues("bsPC", {0, 1, 2});
  fake.setPossibleValues("peID", {0, 300, 600});
  fake.setValueForCode(FourCCFromNSString("bsIC"), wb::MakeNumber(6));
  fake.setValueForCode(FourCCFromNSString("waIP"), wb::MakeString("203.0.113.5"));
  fake.setValueForCode(FourCCFromNSString("waSM"), wb::MakeString("255.255.255.0"));
  fake.setValueForCode(FourCCFromNSString("waRA"), wb::MakeString("203.0.113.1"));
  fake.setValueForCode(FourCCFromNSString("peID"), wb::MakeNumber(600));
  fake.setValueForPath("WiFi.radios.[*].bsNM", wb::MakeNumber(0));
  fake.injectStatus(FakeSetupController::Operation::SetSettingKey, kMXPStatus_SettingsChanged,
                    "wbEn");
}

// A device handle (the caller releases it) with the capabilities the device
// model itself tests, answered by the fake's bsRef; null when none was made.
inline BSRef InternetTest_DeviceHandle(FakeSetupController& fake,
                                       std::initializer_list<const char*> features) {
  auto record = wb::Dictionary::create();
  record->set("syVs", wb::MakeString("7.9.1"));
  record->set("syWV", wb::MakeNumber(120));
  BSRef handle = nullptr;
  if (BSCreateWithRecord(&handle, record.get()) != kMXPStatus_NoError) return nullptr;
  for (const char* feature : features) BSAddFeature(handle, FourCCFromNSString(feature));
  fake.setDeviceHandle(handle);
  return handle;
}
