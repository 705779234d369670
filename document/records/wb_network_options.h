/*
 * Holds the sheet's values behind one repeated pattern: a getter, a setter that stores and then
 * emits, and a signal without arguments that sends the receiver back to the getter. No setter
 * compares with the old value, checks its input or touches another field, so related fields agree
 * only once the caller has set each of them. The copy made by copy() has its own values and is
 * changed separately from the record it came from.
 */
#pragma once
// WBNetworkOptions: what the Network pane's advanced sheet edits, as one
// record the network model owns (its networkOptions): the DHCP range of the
// main network taken apart into prefix and octets, the guest network's
// range, the NAT options, the lease time and the IPv6 and IGMP switches with
// the flags saying what the device supports. The record only stores, tracks
// its changes (every property) and copies; the network model loads, saves,
// checks and keeps its fields consistent. A copy taken when the sheet opens
// is what Cancel puts back. Main thread only.
#include "document/records/wb_subproperty.h"

#include <QString>
#include <QVariant>

#include <memory>

// A new property needs its Q_PROPERTY line, getter, emitting setter, signal and member here, and a
// line in copy() as well. Without that last line the copy would hold the member's default, and
// putting the copy back would lose the user's value.
class WBNetworkOptions : public WBSubproperty {
  Q_OBJECT
  Q_PROPERTY(QString dhcpStartRange READ dhcpStartRange WRITE setDhcpStartRange NOTIFY dhcpStartRangeChanged)
  Q_PROPERTY(QString dhcpStartRangePrefix READ dhcpStartRangePrefix WRITE setDhcpStartRangePrefix NOTIFY dhcpStartRangePrefixChanged)
  Q_PROPERTY(QString dhcpStart3rdOctet READ dhcpStart3rdOctet WRITE setDhcpStart3rdOctet NOTIFY dhcpStart3rdOctetChanged)
  Q_PROPERTY(QString dhcpStart4thOctet READ dhcpStart4thOctet WRITE setDhcpStart4thOctet NOTIFY dhcpStart4thOctetChanged)
  Q_PROPERTY(QString dhcpEndRange READ dhcpEndRange WRITE setDhcpEndRange NOTIFY dhcpEndRangeChanged)
  Q_PROPERTY(QString dhcpEnd4thOctet READ dhcpEnd4thOctet WRITE setDhcpEnd4thOctet NOTIFY dhcpEnd4thOctetChanged)
  Q_PROPERTY(QString guestDHCPStartRange READ guestDHCPStartRange WRITE setGuestDHCPStartRange NOTIFY guestDHCPStartRangeChanged)
  Q_PROPERTY(QString guestDHCPStartRangePrefix READ guestDHCPStartRangePrefix WRITE setGuestDHCPStartRangePrefix NOTIFY guestDHCPStartRangePrefixChanged)
  Q_PROPERTY(QString guestDHCPStart3rdOctet READ guestDHCPStart3rdOctet WRITE setGuestDHCPStart3rdOctet NOTIFY guestDHCPStart3rdOctetChanged)
  Q_PROPERTY(QString guestDHCPEndRange READ guestDHCPEndRange WRITE setGuestDHCPEndRange NOTIFY guestDHCPEndRangeChanged)
  Q_PROPERTY(QString guestDHCPHostRange READ guestDHCPHostRange WRITE setGuestDHCPHostRange NOTIFY guestDHCPHostRangeChanged)
  Q_PROPERTY(bool enableNATPMP READ enableNATPMP WRITE setEnableNATPMP NOTIFY enableNATPMPChanged)
  Q_PROPERTY(bool enableDefaultHost READ enableDefaultHost WRITE setEnableDefaultHost NOTIFY enableDefaultHostChanged)
  Q_PROPERTY(QString defaultHost READ defaultHost WRITE setDefaultHost NOTIFY defaultHostChanged)
  Q_PROPERTY(QVariant dhcpLeaseLength READ dhcpLeaseLength WRITE setDhcpLeaseLength NOTIFY dhcpLeaseLengthChanged)
  Q_PROPERTY(QVariant dhcpLeaseUnits READ dhcpLeaseUnits WRITE setDhcpLeaseUnits NOTIFY dhcpLeaseUnitsChanged)
  Q_PROPERTY(bool supportsIPv6BlockIncoming READ supportsIPv6BlockIncoming WRITE setSupportsIPv6BlockIncoming NOTIFY supportsIPv6BlockIncomingChanged)
  Q_PROPERTY(bool showIPv6BlockIncoming READ showIPv6BlockIncoming WRITE setShowIPv6BlockIncoming NOTIFY showIPv6BlockIncomingChanged)
  Q_PROPERTY(bool canEnableIPv6BlockIncoming READ canEnableIPv6BlockIncoming WRITE setCanEnableIPv6BlockIncoming NOTIFY canEnableIPv6BlockIncomingChanged)
  Q_PROPERTY(bool ipV6BlockIncoming READ ipV6BlockIncoming WRITE setIpV6BlockIncoming NOTIFY ipV6BlockIncomingChanged)
  Q_PROPERTY(bool supportsAllowTeredo READ supportsAllowTeredo WRITE setSupportsAllowTeredo NOTIFY supportsAllowTeredoChanged)
  Q_PROPERTY(bool ipV6AllowTeredo READ ipV6AllowTeredo WRITE setIpV6AllowTeredo NOTIFY ipV6AllowTeredoChanged)
  Q_PROPERTY(bool supportsAllowIPSec READ supportsAllowIPSec WRITE setSupportsAllowIPSec NOTIFY supportsAllowIPSecChanged)
  Q_PROPERTY(bool ipV6AllowIPSec READ ipV6AllowIPSec WRITE setIpV6AllowIPSec NOTIFY ipV6AllowIPSecChanged)
  Q_PROPERTY(bool supportsIGMPSnooping READ supportsIGMPSnooping WRITE setSupportsIGMPSnooping NOTIFY supportsIGMPSnoopingChanged)
  Q_PROPERTY(bool enableIGMPSnooping READ enableIGMPSnooping WRITE setEnableIGMPSnooping NOTIFY enableIGMPSnoopingChanged)

 public:
  // A record given a parent is deleted by that parent, as with any QObject. copy() passes none, so
  // the unique_ptr it returns is the only owner.
  explicit WBNetworkOptions(QObject* parent = nullptr);
  ~WBNetworkOptions() override;

  // A new record with this one's validity, a copy of its errors, its setup
  // controller, every value and, last, its data-loaded flag (so a copy of a
  // loaded record counts as loaded without counting the copy as an edit).
  std::unique_ptr<WBNetworkOptions> copy() const;
  // Lets code that knows only the base type copy the record. unique_ptr return types are not
  // covariant, so copy() cannot be the override itself; its result is converted to the base
  // pointer here.
  std::unique_ptr<WBSubproperty> copySubproperty() const override { return copy(); }

  // first address of the main network's DHCP range ("dhBg")
  const QString& dhcpStartRange() const { return m_dhcpStartRange; }
  // Storing before emitting lets a directly connected slot read the new address through the
  // getter. The address is not split here: the prefix and octet fields keep their old texts until
  // they are set too.
  void setDhcpStartRange(const QString& value) {
    m_dhcpStartRange = value;
    emit dhcpStartRangeChanged();
  }
  // its first two octets with their dots ("10.0.")
  const QString& dhcpStartRangePrefix() const { return m_dhcpStartRangePrefix; }
  void setDhcpStartRangePrefix(const QString& value) {
    m_dhcpStartRangePrefix = value;
    emit dhcpStartRangePrefixChanged();
  }
  // The octets are texts, not numbers, so an empty or half-typed field can be held as it is. The
  // getter returns a reference to the member, which shows the new text after the next set; take a
  // copy to keep the old one.
  const QString& dhcpStart3rdOctet() const { return m_dhcpStart3rdOctet; }
  void setDhcpStart3rdOctet(const QString& value) {
    m_dhcpStart3rdOctet = value;
    emit dhcpStart3rdOctetChanged();
  }
  const QString& dhcpStart4thOctet() const { return m_dhcpStart4thOctet; }
  void setDhcpStart4thOctet(const QString& value) {
    m_dhcpStart4thOctet = value;
    emit dhcpStart4thOctetChanged();
  }
  // last address of the range ("dhEn")
  const QString& dhcpEndRange() const { return m_dhcpEndRange; }
  void setDhcpEndRange(const QString& value) {
    m_dhcpEndRange = value;
    emit dhcpEndRangeChanged();
  }
  // Of the end address only the fourth octet has a field of its own; there is no separate end
  // prefix or end third octet to keep in step with the start.
  const QString& dhcpEnd4thOctet() const { return m_dhcpEnd4thOctet; }
  void setDhcpEnd4thOctet(const QString& value) {
    m_dhcpEnd4thOctet = value;
    emit dhcpEnd4thOctetChanged();
  }
  // the guest network's range ("gnBg" to "gnEn")
  const QString& guestDHCPStartRange() const { return m_guestDHCPStartRange; }
  void setGuestDHCPStartRange(const QString& value) {
    m_guestDHCPStartRange = value;
    emit guestDHCPStartRangeChanged();
  }
  // The guest range is taken apart less finely than the main one: it has a prefix and a third
  // octet, but no field for a fourth octet.
  const QString& guestDHCPStartRangePrefix() const { return m_guestDHCPStartRangePrefix; }
  void setGuestDHCPStartRangePrefix(const QString& value) {
    m_guestDHCPStartRangePrefix = value;
    emit guestDHCPStartRangePrefixChanged();
  }
  const QString& guestDHCPStart3rdOctet() const { return m_guestDHCPStart3rdOctet; }
  void setGuestDHCPStart3rdOctet(const QString& value) {
    m_guestDHCPStart3rdOctet = value;
    emit guestDHCPStart3rdOctetChanged();
  }
  const QString& guestDHCPEndRange() const { return m_guestDHCPEndRange; }
  void setGuestDHCPEndRange(const QString& value) {
    m_guestDHCPEndRange = value;
    emit guestDHCPEndRangeChanged();
  }
  // display text of the guest range's last octets
  const QString& guestDHCPHostRange() const { return m_guestDHCPHostRange; }
  // Takes the finished text. Setting a guest start or end address does not rebuild it, so whoever
  // changes the range has to set this as well.
  void setGuestDHCPHostRange(const QString& value) {
    m_guestDHCPHostRange = value;
    emit guestDHCPHostRangeChanged();
  }
  // bit 0 of "naFl"
  bool enableNATPMP() const { return m_enableNATPMP; }
  void setEnableNATPMP(bool value) {
    m_enableNATPMP = value;
    emit enableNATPMPChanged();
  }
  // a default host ("nDMZ") receives unsolicited traffic
  bool enableDefaultHost() const { return m_enableDefaultHost; }
  // Switching this off leaves the defaultHost text in place, so switching it on again finds the
  // same address.
  void setEnableDefaultHost(bool value) {
    m_enableDefaultHost = value;
    emit enableDefaultHostChanged();
  }
  const QString& defaultHost() const { return m_defaultHost; }
  void setDefaultHost(const QString& value) {
    m_defaultHost = value;
    emit defaultHostChanged();
  }
  // lease time in units; null when unset
  const QVariant& dhcpLeaseLength() const { return m_dhcpLeaseLength; }
  // An invalid QVariant stands for unset, which a plain integer could not tell from zero. Test for
  // null before converting, since toInt() gives 0 for an invalid value too.
  void setDhcpLeaseLength(const QVariant& value) {
    m_dhcpLeaseLength = value;
    emit dhcpLeaseLengthChanged();
  }
  // 0 minutes, 1 hours, 2 days; null when unset
  const QVariant& dhcpLeaseUnits() const { return m_dhcpLeaseUnits; }
  // Gives the length its meaning: length 4 is four hours with units 1 and four days with units 2.
  // As 0 is a real choice, minutes, it must not be read as unset. Changing the units does not
  // convert the length.
  void setDhcpLeaseUnits(const QVariant& value) {
    m_dhcpLeaseUnits = value;
    emit dhcpLeaseUnitsChanged();
  }
  // the IPv6 incoming block ("6sfw") and its exceptions
  bool supportsIPv6BlockIncoming() const { return m_supportsIPv6BlockIncoming; }
  // Support, visibility, whether the block can be enabled and the block itself are four separate
  // flags. Clearing this one does not clear the others.
  void setSupportsIPv6BlockIncoming(bool value) {
    m_supportsIPv6BlockIncoming = value;
    emit supportsIPv6BlockIncomingChanged();
  }
  bool showIPv6BlockIncoming() const { return m_showIPv6BlockIncoming; }
  void setShowIPv6BlockIncoming(bool value) {
    m_showIPv6BlockIncoming = value;
    emit showIPv6BlockIncomingChanged();
  }
  bool canEnableIPv6BlockIncoming() const { return m_canEnableIPv6BlockIncoming; }
  void setCanEnableIPv6BlockIncoming(bool value) {
    m_canEnableIPv6BlockIncoming = value;
    emit canEnableIPv6BlockIncomingChanged();
  }
  bool ipV6BlockIncoming() const { return m_ipV6BlockIncoming; }
  // The unusual capitals of ipV6 are part of the property name, and Qt looks names up by exact
  // spelling, so a binding or a lookup by string has to match them.
  void setIpV6BlockIncoming(bool value) {
    m_ipV6BlockIncoming = value;
    emit ipV6BlockIncomingChanged();
  }
  bool supportsAllowTeredo() const { return m_supportsAllowTeredo; }
  // Teredo carries IPv6 inside IPv4 UDP packets. Its support flag and its switch are stored apart,
  // so a switch can stay true while support is false.
  void setSupportsAllowTeredo(bool value) {
    m_supportsAllowTeredo = value;
    emit supportsAllowTeredoChanged();
  }
  bool ipV6AllowTeredo() const { return m_ipV6AllowTeredo; }
  void setIpV6AllowTeredo(bool value) {
    m_ipV6AllowTeredo = value;
    emit ipV6AllowTeredoChanged();
  }
  bool supportsAllowIPSec() const { return m_supportsAllowIPSec; }
  void setSupportsAllowIPSec(bool value) {
    m_supportsAllowIPSec = value;
    emit supportsAllowIPSecChanged();
  }
  bool ipV6AllowIPSec() const { return m_ipV6AllowIPSec; }
  void setIpV6AllowIPSec(bool value) {
    m_ipV6AllowIPSec = value;
    emit ipV6AllowIPSecChanged();
  }
  // capability "IGMP" and its switch
  bool supportsIGMPSnooping() const { return m_supportsIGMPSnooping; }
  void setSupportsIGMPSnooping(bool value) {
    m_supportsIGMPSnooping = value;
    emit supportsIGMPSnoopingChanged();
  }
  bool enableIGMPSnooping() const { return m_enableIGMPSnooping; }
  // With IGMP snooping, multicast traffic goes only to the ports whose hosts have joined the
  // group. Setting the switch does not consult the support flag.
  void setEnableIGMPSnooping(bool value) {
    m_enableIGMPSnooping = value;
    emit enableIGMPSnoopingChanged();
  }

 signals:
  // These fire on each setter call, even when the value stays the same. Two objects that set each
  // other from these signals need a comparison of their own, or they would go round without end.
  void dhcpStartRangeChanged();
  void dhcpStartRangePrefixChanged();
  void dhcpStart3rdOctetChanged();
  void dhcpStart4thOctetChanged();
  void dhcpEndRangeChanged();
  void dhcpEnd4thOctetChanged();
  void guestDHCPStartRangeChanged();
  void guestDHCPStartRangePrefixChanged();
  void guestDHCPStart3rdOctetChanged();
  void guestDHCPEndRangeChanged();
  void guestDHCPHostRangeChanged();
  void enableNATPMPChanged();
  void enableDefaultHostChanged();
  void defaultHostChanged();
  void dhcpLeaseLengthChanged();
  void dhcpLeaseUnitsChanged();
  void supportsIPv6BlockIncomingChanged();
  void showIPv6BlockIncomingChanged();
  void canEnableIPv6BlockIncomingChanged();
  void ipV6BlockIncomingChanged();
  void supportsAllowTeredoChanged();
  void ipV6AllowTeredoChanged();
  void supportsAllowIPSecChanged();
  void ipV6AllowIPSecChanged();
  void supportsIGMPSnoopingChanged();
  void enableIGMPSnoopingChanged();

 private:
  // The texts start out null, which isEmpty() also reports as empty.
  QString m_dhcpStartRange;
  QString m_dhcpStartRangePrefix;
  QString m_dhcpStart3rdOctet;
  QString m_dhcpStart4thOctet;
  QString m_dhcpEndRange;
  QString m_dhcpEnd4thOctet;
  QString m_guestDHCPStartRange;
  QString m_guestDHCPStartRangePrefix;
  QString m_guestDHCPStart3rdOctet;
  QString m_guestDHCPEndRange;
  QString m_guestDHCPHostRange;
  // The flags need their initializers: a bool member without one would start with an indeterminate
  // value.
  bool m_enableNATPMP = false;
  bool m_enableDefaultHost = false;
  QString m_defaultHost;
  QVariant m_dhcpLeaseLength;
  QVariant m_dhcpLeaseUnits;
  // False until set, so a fresh record claims no support for any of these features.
  bool m_supportsIPv6BlockIncoming = false;
  bool m_showIPv6BlockIncoming = false;
  bool m_canEnableIPv6BlockIncoming = false;
  bool m_ipV6BlockIncoming = false;
  bool m_supportsAllowTeredo = false;
  bool m_ipV6AllowTeredo = false;
  bool m_supportsAllowIPSec = false;
  bool m_ipV6AllowIPSec = false;
  bool m_supportsIGMPSnooping = false;
  bool m_enableIGMPSnooping = false;
};
