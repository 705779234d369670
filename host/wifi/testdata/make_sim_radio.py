#!/usr/bin/env python3
"""Writes sim_radio.plist, the shared radio fixture of the simulated Wi-Fi
service. The vendor identifiers are those of core/wifi/vendor_ie_ids.h."""
import datetime, os, plistlib

DEVICE_INFO = bytes([0x0A, 0xE1, 0xB0, 1])
SETUP = bytes([0x0A, 0xE1, 0xB1, 7])
ACCESSORY = bytes([0x0A, 0xE1, 0xB2, 0])

def element(eid, body):
    return bytes([eid, len(body)]) + body

def ssid_ie(name):
    return element(0, name.encode())

def device_info(product, flags):
    return element(221, DEVICE_INFO + bytes([product, flags >> 8, flags & 0xFF]))

def setup(unique, sub_product):
    subs = element(1, unique) + element(2, bytes([sub_product]))
    return element(221, SETUP + bytes([0, 1]) + subs)

def accessory(bits, name, maker, model):
    flags = bytearray(4)
    for b in bits:
        flags[b // 8] |= 0x80 >> (b % 8)
    subs = element(0, bytes(flags)) + element(1, name.encode()) + element(2, maker.encode()) + element(3, model.encode())
    return element(221, ACCESSORY + subs)

def record(ssid, bssid, channel, privacy, ie, rsn=None, wpa=None):
    r = {"SSID_STR": ssid, "BSSID": bssid, "CHANNEL": channel, "CAPABILITIES": 0x0411 if privacy else 0x0401,
         "AP_MODE": 2, "RSSI": -55, "IE": ssid_ie(ssid) + ie}
    if rsn: r["RSN_IE"] = rsn
    if wpa: r["WPA_IE"] = wpa
    return r

psk = {"IE_KEY_RSN_MCIPHER": 4, "IE_KEY_RSN_AUTHSELS": [2]}
enterprise = {"IE_KEY_RSN_MCIPHER": 4, "IE_KEY_RSN_AUTHSELS": [1]}
home = "IPv4.Router=10.0.1.1;IPv4.RouterHardwareAddress=02:11:22:33:44:01"

fixture = {
    "interfaces": [{"name": "wlan0", "power": True}],
    "networks": [
        {"record": record("HomeNet", "02:11:22:33:44:01", 6, True, device_info(120, 0), rsn=psk),
         "password": "home-pass-1", "joinDelay": 2.0, "address": "10.0.1.20", "signature": home},
        {"record": record("HomeNet", "02:11:22:33:44:02", 36, True, device_info(120, 0), rsn=psk),
         "password": "home-pass-1", "joinDelay": 2.0, "address": "10.0.1.21", "signature": home},
        {"record": record("Wavebox Setup 4d2a", "02:11:22:33:44:10", 11, False,
                          device_info(119, 0x0002) + setup(bytes.fromhex("02aabbccdd10"), 3)),
         "address": "10.0.1.1"},
        {"record": record("Speaker 51", "02:11:22:33:44:20", 1, False,
                          accessory([0, 1, 2, 14], "Kitchen Speaker", "Acme Audio", "S1"))},
        {"record": record("CafeOpen", "02:11:22:33:44:30", 1, False, b""), "address": "10.9.0.7"},
        {"record": record("Office", "02:11:22:33:44:40", 44, True, b"", rsn=enterprise), "joinStatus": -3924},
    ],
    "profiles": [
        {"ssid": "HomeNet", "securityKind": 4, "lastConnected": datetime.datetime(2026, 12, 1, 8, 0)},
        {"ssid": "CafeOpen", "securityKind": 0},
        {"ssid": "Office", "securityKind": 9},
        {"ssid": "NewWPA3", "securityKind": 11},
    ],
    "passwords": {"HomeNet": "home-pass-1"},
}

here = os.path.dirname(os.path.abspath(__file__))
text = plistlib.dumps(fixture, fmt=plistlib.FMT_XML, sort_keys=False)
# The reader needs no document type line.
text = b"\n".join(line for line in text.split(b"\n") if not line.startswith(b"<!DOCTYPE"))
with open(os.path.join(here, "sim_radio.plist"), "wb") as f:
    f.write(text)
