// Throughput of the program's AES-128-CTR and MD5 against the same
// algorithms of the system's crypto library: the cipher on 16 KiB and 1 MiB
// buffers (the anchor is BM_AESCTR_Library of the same size), MD5 on 1 MiB.
#include "core/crypto/aes_ctr.h"
#include "core/crypto/md5.h"

#include <benchmark/benchmark.h>

#include <vector>

#include <openssl/evp.h>

namespace {

// Runs each algorithm twice, once through the functions in core/crypto and once through OpenSSL's
// EVP interface, on identical generated input. The ciphers set up their context once before the
// loop, so that cost is not timed, while each MD5 iteration computes a whole digest from start to
// finish. All four report bytes processed, which makes their throughput directly comparable.
constexpr size_t kBufferLength = 1 << 20;
const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
// Shared with the key by both ciphers. As a big-endian counter it ends in fe ff, so the second
// block already carries and ends in ff 00.
const uint8_t kCounter[16] = {0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7,
                              0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff};

std::vector<uint8_t> MakeBuffer() {
  std::vector<uint8_t> buffer(kBufferLength);
  // Repeatable filler: the first bytes are 7, 138 and 13 (269 modulo 256). As 131 is odd, each run
  // of 256 bytes holds every value once.
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 131 + 7);
  return buffer;
}

void BM_AESCTR_Program(benchmark::State& state) {
  const size_t length = size_t(state.range(0));
  // The input is always the full buffer and only its first length bytes are used, so an Arg must
  // not exceed kBufferLength.
  std::vector<uint8_t> input = MakeBuffer(), output(length);
  AESCTRContext context;
  if (AESCTRContext_Init(&context, kKey, kCounter) != 0) return state.SkipWithError("init failed");
  for (auto _ : state) {
    if (AESCTRContext_Crypt(&context, input.data(), length, output.data()) != 0) {
      state.SkipWithError("crypt failed");
      break;
    }
    benchmark::DoNotOptimize(output.data());
  }
  AESCTRContext_Free(&context);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}
// Keep these sizes the same as those of BM_AESCTR_Library, or a result loses its anchor.
BENCHMARK(BM_AESCTR_Program)->Arg(16 << 10)->Arg(kBufferLength);

void BM_AESCTR_Library(benchmark::State& state) {
  const size_t length = size_t(state.range(0));
  std::vector<uint8_t> input = MakeBuffer(), output(length);
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  if (EVP_EncryptInit_ex(cipher, EVP_aes_128_ctr(), nullptr, kKey, kCounter) != 1) {
    EVP_CIPHER_CTX_free(cipher);
    return state.SkipWithError("init failed");
  }
  for (auto _ : state) {
    int produced = 0;
    // CTR works as a stream cipher, so output is as long as input and no finalising call is needed
    // for padding.
    if (EVP_EncryptUpdate(cipher, output.data(), &produced, input.data(), int(length)) != 1) {
      state.SkipWithError("crypt failed");
      break;
    }
    benchmark::DoNotOptimize(output.data());
  }
  EVP_CIPHER_CTX_free(cipher);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}
BENCHMARK(BM_AESCTR_Library)->Arg(16 << 10)->Arg(kBufferLength);

void BM_MD5_Program(benchmark::State& state) {
  std::vector<uint8_t> input = MakeBuffer();
  for (auto _ : state) {
    // A fresh context per iteration, so initialising and finishing are timed as they are inside
    // the one-shot EVP_Digest.
    MD5Context context;
    uint8_t digest[kMD5DigestLength];
    MD5_Init(&context);
    MD5_Update(&context, input.data(), input.size());
    MD5_Final(digest, &context);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBufferLength);
}
BENCHMARK(BM_MD5_Program);

void BM_MD5_Library(benchmark::State& state) {
  std::vector<uint8_t> input = MakeBuffer();
  for (auto _ : state) {
    // Sized for the largest digest EVP can produce; MD5 fills 16 bytes of it.
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr) != 1) {
      state.SkipWithError("digest failed");
      break;
    }
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBufferLength);
}
BENCHMARK(BM_MD5_Library);

}  // namespace
