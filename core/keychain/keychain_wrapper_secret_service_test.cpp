// The wrapper against a real gnome-keyring-daemon on a session bus of its own:
// scripts/keychain-integration starts both with a fresh HOME and sets
// WB_KEYCHAIN_INTEGRATION. Besides the contract suite: a stored password is
// found in no file under HOME, the daemon's keyring included.
#include "core/keychain/keychain_wrapper.h"
#include "core/keychain/keychain_wrapper_contract.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

bool Integration() { return std::getenv("WB_KEYCHAIN_INTEGRATION") != nullptr; }

// The regular files under `folder` that hold `needle`, and how many were read.
std::vector<std::string> FilesHolding(const std::filesystem::path& folder, const std::string& needle, int* outRead) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::ifstream file(it->path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ++*outRead;
    if (bytes.find(needle) != std::string::npos) found.push_back(it->path().string());
  }
  return found;
}

class KeychainWrapperAtRest : public KeychainContractTest {};

TEST_P(KeychainWrapperAtRest, NoStoredPasswordInAnyFileUnderHome) {
  const char* password = secret("at-rest-Zq7-pässwörd");
  auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress("02:aa:bb:cc:dd:ee");
  ASSERT_EQ(wrapper->addGenericPasswordWithLabelAndDescription(password, "Office", "d"), kMXPStatus_NoError);
  auto disk = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "Disk", "base");
  ASSERT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName(password, nullptr, nullptr), kMXPStatus_NoError);
  ASSERT_EQ(text(wrapper->genericPassword()), password);

  bool keyring = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::getenv("HOME"))) {
    if (entry.path().extension() == ".keyring") keyring = true;
  }
  EXPECT_TRUE(keyring) << "the daemon keeps its items in an encrypted keyring file under HOME";
  int read = 0;
  EXPECT_EQ(FilesHolding(std::getenv("HOME"), password, &read), std::vector<std::string>{});
  EXPECT_GT(read, 0);
  if (const char* testFolders = std::getenv("WB_TEST_USER_FOLDERS")) {
    EXPECT_EQ(FilesHolding(testFolders, password, &read), std::vector<std::string>{});
  }
}

KeychainContractBackend SecretService() {
  return {"SecretService", [](std::string* skip) -> std::unique_ptr<wb::KeychainBackend> {
            if (!Integration()) {
              *skip = "runs only under scripts/keychain-integration";
              return nullptr;
            }
            // The process-wide back end, which the test does not own.
            return std::make_unique<CountingKeychain>(wb::KeychainBackend_SecretService());
          }};
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Daemon, KeychainContractTest, ::testing::Values(SecretService()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Daemon, KeychainWrapperAtRest, ::testing::Values(SecretService()),
                         [](const auto& info) { return std::string(info.param.name); });
