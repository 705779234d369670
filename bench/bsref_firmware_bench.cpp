// A 32 MiB firmware image uploaded as "fuup" through a device handle to the
// simulated base station on loopback (header check, product and minimum
// version checks, "fuup" with the whole image, then "fust"; on the kept
// connection, and on a fresh one with its login), beside the same
// two requests sent straight through the client, and beside the program's
// own AES-128-CTR over 32 MiB in memory: the throughput the upload aims at.
#include "core/crypto/aes_ctr.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_internal.h"
#include "device/mxp/mxp_client_requests.h"
#include "testing/basestation_sim/simulated_device.h"
#include "testing/fixtures/firmware_image.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr size_t kImageSize = 32u << 20;

// The device keeps the update running (no progress read ends it), so that
// it never restarts between uploads.
struct UpdatingDevice {
  wb::testing::SimulatedDevice device{[] {
    wb::testing::SimConfig config;
    config.firmwareProgress = {"0/1"};
    return config;
  }()};
  std::vector<uint8_t> image = wb::testing::MakeFirmwareImage(106, 70901, kImageSize);
  bool ready = device.init("basestation_wipl", {"afup"}) == kMXPStatus_NoError;
};

void BM_HandleFirmwareUpload32MiB(benchmark::State& state) {
  UpdatingDevice d;
  if (!d.ready) return state.SkipWithError("no simulated device");
  for (auto _ : state) {
    if (BSUploadFirmware(d.device.ref, d.image.data(), d.image.size()) != 0) state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_HandleFirmwareUpload32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each upload on a connection of its own: connect and login included, as
// the client's image upload (command 3) always does.
void BM_HandleFirmwareUploadWithLogin32MiB(benchmark::State& state) {
  UpdatingDevice d;
  if (!d.ready) return state.SkipWithError("no simulated device");
  for (auto _ : state) {
    if (BSUploadFirmware(d.device.ref, d.image.data(), d.image.size()) != 0) state.SkipWithError("upload failed");
    MXPClientRef client = nullptr;
    if (BSCopyClientForOperation(d.device.ref, &client) == 0) MXPClientTearDownConnection(client);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_HandleFirmwareUploadWithLogin32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same requests without the handle's checks.
void BM_ClientFirmwareProperty32MiB(benchmark::State& state) {
  UpdatingDevice d;
  if (!d.ready) return state.SkipWithError("no simulated device");
  BSDeviceLink link;
  if (BSCopyDeviceLink(d.device.ref, &link) != 0) return state.SkipWithError("no link");
  const MXPPropertyElementHeader start = {MXPCode("fust"), 0, 0};
  for (auto _ : state) {
    MXPStatus status = MXPClientSetImageProperty(link.client, kMXPClientOption_KeepOpen, 60000, link.address.c_str(),
                                                 link.password.c_str(), MXPCode("fuup"), d.image.data(), d.image.size());
    if (status == 0) {
      status = MXPClientSendCommands(link.client, kMXPClientOption_KeepOpen, 60000, link.address.c_str(),
                                     link.password.c_str(), 1, &start);
    }
    if (status != 0) state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_ClientFirmwareProperty32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AESCTRAnchor32MiB(benchmark::State& state) {
  static const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const uint8_t kCounter[16] = {};
  std::vector<uint8_t> input(kImageSize, 0x5A), output(kImageSize);
  AESCTRContext context;
  if (AESCTRContext_Init(&context, kKey, kCounter) != 0) return state.SkipWithError("init failed");
  for (auto _ : state) {
    if (AESCTRContext_Crypt(&context, input.data(), input.size(), output.data()) != 0) {
      state.SkipWithError("crypt failed");
    }
    benchmark::DoNotOptimize(output.data());
  }
  AESCTRContext_Free(&context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_AESCTRAnchor32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
