#pragma once
// Device values of the Network tab that the document's tests give a device:
// DHCP reservations ("DRes") and a timed access list ("tACL") of the
// default entry and one client. Test code only.
#include "host/values/value.h"

#include <string>
#include <utility>
#include <vector>

// {"dhcpReservations": one reservation by MAC address per (description, address)}.
inline wb::Ref<wb::Dictionary> NetworkFixture_Reservations(
    const std::vector<std::pair<std::string, std::string>>& reservations) {
  wb::Ref<wb::Array> list = wb::Array::create();
  for (const auto& [description, address] : reservations) {
    wb::Ref<wb::Dictionary> reservation = wb::Dictionary::create();
    reservation->set("description", wb::MakeString(description));
    reservation->set("type", wb::MakeNumber(2));
    reservation->set("macAddress", wb::MakeString("00:11:22:33:44:aa"));
    reservation->set("ipv4Address", wb::MakeString(address));
    list->append(reservation);
  }
  wb::Ref<wb::Dictionary> dres = wb::Dictionary::create();
  dres->set("dhcpReservations", list);
  return dres;
}

// {"entries": the default entry ("NoAccess", never) and "Laptop" (weekdays 9 to 17)}.
inline wb::Ref<wb::Dictionary> NetworkFixture_AccessControl() {
  wb::Ref<wb::Array> entries = wb::Array::create();
  for (const char* mac : {"00:00:00:00:00:00", "00:11:22:33:44:bb"}) {
    const bool everyoneElse = std::string(mac) == "00:00:00:00:00:00";
    wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
    entry->set("macAddress", wb::MakeString(mac));
    entry->set("description", wb::MakeString(everyoneElse ? "NoAccess" : "Laptop"));
    wb::Ref<wb::Array> times = wb::Array::create();
    times->append(wb::MakeString(everyoneElse ? "days=-------;t=0-0" : "days=mtwtf--;t=9-17"));
    entry->set("wirelessAccessTimes", times);
    entry->set("expiryTime", wb::MakeNumber(-1));
    entries->append(entry);
  }
  wb::Ref<wb::Dictionary> acl = wb::Dictionary::create();
  acl->set("entries", entries);
  return acl;
}
