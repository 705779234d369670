// MXP requests against the simulated base station on loopback: a get of
// every property a device has, after login, and a 32 MiB firmware upload.
#include "device/mxp/mxp_client_requests.h"
#include "device/mxp/mxp_firmware.h"
#include "device/mxp/mxp_property_table.h"
#include "testing/basestation_sim/basestation_sim.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr const char* kPassword = "admin-password";

wb::ValuePtr _SampleValue(uint32_t type) {
  switch (type) {
    case kMXPPropertyType_UTF8: return wb::MakeString("a typical setting value");
    case kMXPPropertyType_UInt8:
    case kMXPPropertyType_UInt16:
    case kMXPPropertyType_UInt32: return wb::MakeNumber(200);
    case kMXPPropertyType_Boolean: return wb::MakeBoolean(true);
    case kMXPPropertyType_IPv4: return wb::MakeString("10.0.1.1");
    case kMXPPropertyType_HardwareAddress: return wb::MakeString("00:1B:63:AB:CD:EF");
    case kMXPPropertyType_IPv6: return wb::MakeString("fe80::21b:63ff:feab:cdef");
    case kMXPPropertyType_PropertyList: {
      auto d = wb::Dictionary::create();
      for (int i = 0; i < 8; ++i) d->set("key" + std::to_string(i), wb::MakeString("value"));
      return d;
    }
    case kMXPPropertyType_Command: return nullptr;
    default: return wb::MakeData("0123456789abcdef", 16);
  }
}

void BM_GetEveryProperty(benchmark::State& state) {
  wb::testing::BaseStationSim sim;
  sim.start();
  std::vector<MXPPropertyElementHeader> request;
  for (const auto& row : MXPPropertyTable()) {
    if (wb::ValuePtr value = _SampleValue(row.type)) {
      sim.setProperty(row.code, *value);
      request.push_back({row.code, 0, 0});
    }
  }
  MXPClientRef client = nullptr;
  MXPClientCreate(kMXPClientKind, kMXPClientOption_KeepOpen, &client);
  const std::string host = sim.address();
  if (MXPClientSetUpConnection(client, host.c_str(), kPassword, 0) != 0) state.SkipWithError("login failed");
  std::vector<uint8_t> value;
  size_t elements = 0;
  for (auto _ : state) {
    MXPStatus status = MXPClientSendGetRequest(client, kMXPClientOption_KeepOpen, "", request.size(), request.data());
    MXPMessageHeaderFields header;
    if (status == 0) status = MXPClientReceiveHeader(client, 5000, &header);
    elements = 0;
    while (status == 0) {
      MXPPropertyElementHeader element;
      status = MXPClientReceiveElementHeader(client, 5000, &element);
      if (status != 0) break;
      value.resize(element.size);  // a value, or the status of an error or end element
      status = MXPClientReceive(client, 0, 5000, value.size(), value.size(), value.data(), nullptr);
      if (element.code == 0) break;
      ++elements;
    }
    if (status != 0) {
      state.SkipWithError(("get failed: " + std::to_string(status)).c_str());
      break;
    }
  }
  state.counters["properties"] = static_cast<double>(elements);
  MXPClientRelease(client);
}
BENCHMARK(BM_GetEveryProperty)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirmwareUpload32MiB(benchmark::State& state) {
  wb::testing::BaseStationSim sim;
  sim.start();
  std::vector<uint8_t> image(32u << 20, 0x5A);
  image[0] = 'P';  // sent as it is, like a ZIP archive
  image[1] = 'K';
  MXPClientRef client = nullptr;
  MXPClientCreate(kMXPClientKind, 0, &client);
  const std::string host = sim.address();
  for (auto _ : state) {
    if (MXPClientUpdateFirmware(client, 0, 60000, host.c_str(), kPassword, image.size(), image.data()) != 0) {
      state.SkipWithError("upload failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
  MXPClientRelease(client);
}
BENCHMARK(BM_FirmwareUpload32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
