#pragma once
// Hands the device layer's rules to the lower layers that apply them (the
// Wi-Fi module's MAC comparison and scan-record preference; the product
// families and browse-record names of the localized names). Start-up code
// calls it once before the Wi-Fi module is used; tests call it in their
// fixture. Any thread; calling again is harmless.
void BSDeviceServices_Register();
