// wavebox-utility: the program over the host's own back ends (Avahi, the
// Secret Service, rtnetlink and the Wi-Fi service the host offers).
#include "app/shell/wb_application.h"
#include "host/crypto/crypto_process.h"
#include "host/dnssd/dnssd_backend.h"
#include "host/keychain/keychain_backend.h"
#include "host/netconfig/netconfig_rtnetlink.h"
#include "host/syslog/system_log.h"
#include "host/wifi/wifi_service.h"

#include <string>

namespace {

// Made once the application exists: the Wi-Fi choice asks the system bus
// through Qt, and every start-up line reaches a --log-to-stderr terminal.
WBApplicationBackEnds MakeHostBackEnds() {
  WBApplicationBackEnds backEnds;
  backEnds.wifi = wb::WiFiService_CreateForHost();
  std::shared_ptr<wb::NetConfigRtnetlinkStore> store;
  const MXPStatus status = wb::NetConfigRtnetlinkStore::Create(&store);
  if (status == kMXPStatus_NoError) {
    backEnds.netConfig = store;
  } else {
    SystemLog_Write(SystemLogType::Error,
                    "### network configuration store unavailable: " + std::to_string(status) +
                        "; reachability and link monitors will fail");
  }
  backEnds.dnssd = DNSSDBackend_Avahi();
  backEnds.keychain = wb::KeychainBackend_SecretService();
  return backEnds;
}

}  // namespace

int main(int argc, char** argv) {
  CryptoProcess_KeepStateUntilExit();
  return WBApplication_Run(argc, argv, &MakeHostBackEnds);
}
