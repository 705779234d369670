// Socket transport throughput over loopback TCP against a plain blocking
// read/write loop on the same kind of connection. Each iteration moves 64 MiB
// from a writer thread to the benchmark thread in chunks of the given size.
#include "core/net/socket_transport.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

// 67,108,864 bytes, a whole multiple of both chunk sizes (16,384 chunks of 4096 or 1,024 of
// 65536), so a full round sends exactly this many.
constexpr size_t kBytesPerIteration = 64u << 20;

struct LoopbackPair {
  int client = -1;
  int server = -1;
  // The port in the address stays zero, so bind picks a free one and getsockname reads it back for
  // the connect. The kernel completes the connection into the listener's backlog before accept is
  // called, which lets one thread open both ends.
  LoopbackPair() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &sin.sin_addr);
    bind(listener, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
    listen(listener, 1);
    socklen_t length = sizeof(sin);
    getsockname(listener, reinterpret_cast<sockaddr*>(&sin), &length);
    client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(client, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
    server = accept(listener, nullptr, nullptr);
    close(listener);
    const int one = 1;
    // Turns off Nagle's algorithm, so a small tail of a chunk does not wait for an
    // acknowledgement.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  }
  ~LoopbackPair() {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
};

// The inner loop resumes after a partial send: if 40,000 of 65,536 bytes are taken, the next call
// offers the remaining 25,536. MSG_NOSIGNAL makes a closed peer an error return instead of a
// SIGPIPE.
void _WritePlain(int fd, const std::vector<char>& chunk) {
  for (size_t sent = 0; sent < kBytesPerIteration; sent += chunk.size()) {
    for (size_t done = 0; done < chunk.size();) {
      ssize_t n = send(fd, chunk.data() + done, chunk.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
}

void BM_PlainBlockingLoop(benchmark::State& state) {
  LoopbackPair pair;
  std::vector<char> chunk(static_cast<size_t>(state.range(0)), 'x');
  std::vector<char> buffer(chunk.size());
  for (auto _ : state) {
    std::thread writer(_WritePlain, pair.client, std::cref(chunk));
    for (size_t received = 0; received < kBytesPerIteration;) {
      ssize_t n = read(pair.server, buffer.data(), buffer.size());
      if (n <= 0) break;
      received += static_cast<size_t>(n);
    }
    // The next round starts only after this writer has ended, so the bytes of two rounds do not
    // mix in the counts.
    writer.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytesPerIteration));
}

void BM_SocketTransport(benchmark::State& state) {
  LoopbackPair pair;
  SocketTransportRef sender = nullptr, receiver = nullptr;
  SocketTransport_Create(&sender);
  SocketTransport_Create(&receiver);
  // The exchange leaves -1 in the pair, so its destructor does not close a descriptor that was
  // handed to a transport.
  SocketTransport_SetSocket(sender, std::exchange(pair.client, -1));
  SocketTransport_SetSocket(receiver, std::exchange(pair.server, -1));
  std::vector<char> chunk(static_cast<size_t>(state.range(0)), 'x');
  std::vector<char> buffer(chunk.size());
  for (auto _ : state) {
    std::thread writer([&] {
      for (size_t sent = 0; sent < kBytesPerIteration; sent += chunk.size()) {
        if (sender->write(sender, chunk.data(), chunk.size(), 10) != kMXPStatus_NoError) return;
      }
    });
    for (size_t received = 0; received < kBytesPerIteration;) {
      size_t count = 0;
      // A minimum of 1, as the plain loop: whatever is there, waiting only when nothing is.
      if (receiver->read(receiver, 1, buffer.size(), buffer.data(), &count, 0, 10) != kMXPStatus_NoError) break;
      received += count;
    }
    writer.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytesPerIteration));
  SocketTransport_Delete(sender);
  SocketTransport_Delete(receiver);
}

// Wall-clock time, because the writer works on another thread and this thread's CPU time would
// leave out both that work and the waiting.
BENCHMARK(BM_PlainBlockingLoop)->Arg(4096)->Arg(65536)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketTransport)->Arg(4096)->Arg(65536)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
