/*
 * Exercises socket transports over local stream socket pairs: the transport drives one end while
 * the test plays the peer on the other. Sends larger than the socket buffers need a thread
 * draining the peer at the same time, and the sending side is shut down before that thread is
 * joined. The cancel test instead blocks a reader thread and wakes it from the main one. Statuses
 * are checked together with what the calls leave in their in-out arguments, since callers resume
 * from those.
 */
#include "core/net/socket_transport.h"

#include "host/runtime/clock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// A transport over one end of a connected stream socket pair; the test holds the other end.
struct Pair {
  SocketTransportRef transport = nullptr;
  int peer = -1;

  // Ends the peer's reading once the sender is done, whether it sent all or
  // failed midway, so that a failing send fails its test instead of leaving
  // the reader waiting for good.
  void endSending() { shutdown(SocketTransport_GetNativeSocket(transport), SHUT_WR); }

  // The first descriptor goes to the transport, which closes it; the second stays with the test.
  // EXPECT is used because ASSERT returns from its function, which a constructor does not allow.
  Pair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    EXPECT_EQ(SocketTransport_Create(&transport), kMXPStatus_NoError);
    EXPECT_EQ(SocketTransport_SetSocket(transport, fds[0]), kMXPStatus_NoError);
    peer = fds[1];
  }
  ~Pair() {
    SocketTransport_Delete(transport);
    if (peer >= 0) close(peer);
  }
  void closePeer() {
    close(peer);
    // Marks the end as closed, so that the destructor does not close a descriptor number that may
    // since have been reused.
    peer = -1;
  }
};

std::string _ReadAll(int fd, size_t expected) {
  std::string out;
  char buffer[65536];
  while (out.size() < expected) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    // End of stream or an error returns what has arrived so far; the caller's comparison then
    // fails on the short text.
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// Waits, bounded by real time, until the thread sleeps in the kernel (its
// blocking wait has begun), so that a cancel is known to wake a waiter.
bool _WaitUntilAsleep(const std::atomic<pid_t>& thread) {
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < bound) {
    // Zero means that the thread has not yet published its id.
    if (thread != 0) {
      std::ifstream stat("/proc/self/task/" + std::to_string(thread.load()) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      // The line reads "id (name) state ...", and the name may itself hold spaces and parentheses.
      // Searching from the end handles "42 (a) b) S 1": the state is the character two past the
      // last ")".
      const size_t close = text.rfind(')');
      if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S') return true;
    }
    std::this_thread::yield();
  }
  return false;
}

TEST(SocketTransportRead, ReturnsWhatIsThereOnceTheMinimumIsMet) {
  Pair pair;
  ASSERT_EQ(write(pair.peer, "0123456789", 10), 10);
  char buffer[128];
  size_t count = 0;
  // Ten bytes are waiting, the minimum is 4 and the room 128, so one call returns all ten. The
  // zero time-out suffices because nothing has to be waited for.
  EXPECT_EQ(SocketTransport_Read(pair.transport, 4, sizeof(buffer), buffer, &count, 0, 0), kMXPStatus_NoError);
  EXPECT_EQ(count, 10u);
}

TEST(SocketTransportRead, PeerCloseBeforeTheMinimumIsAConnectionFailure) {
  Pair pair;
  ASSERT_EQ(write(pair.peer, "ab", 2), 2);
  pair.closePeer();
  char buffer[16];
  // A start value that the call cannot produce here shows that the count is written on failure
  // too: the two bytes received before the close are reported.
  size_t count = 99;
  EXPECT_EQ(SocketTransport_Read(pair.transport, 4, sizeof(buffer), buffer, &count, 0, 5), kMXPStatus_ConnectionFailed);
  EXPECT_EQ(count, 2u);
}

TEST(SocketTransportRead, ZeroTimeOutIsAPoll) {
  Pair pair;
  char buffer[4];
  size_t count = 0;
  EXPECT_EQ(SocketTransport_Read(pair.transport, 1, sizeof(buffer), buffer, &count, 0, 0), kMXPStatus_TimedOut);
}

TEST(SocketTransportCancel, EndsABlockedReadAndRefusesEveryLaterOperation) {
  Pair pair;
  std::atomic<pid_t> readerThread{0};
  MXPStatus readStatus = kMXPStatus_NoError;
  std::thread reader([&] {
    // Published before the read, so the main thread knows which task to watch.
    readerThread = static_cast<pid_t>(syscall(SYS_gettid));
    char buffer[4];
    size_t count = 0;
    // With no time limit and a silent peer, only the cancel can end this read.
    readStatus = SocketTransport_Read(pair.transport, 1, sizeof(buffer), buffer, &count, 0, -1);
  });
  EXPECT_TRUE(_WaitUntilAsleep(readerThread));
  EXPECT_EQ(SocketTransport_Cancel(pair.transport), kMXPStatus_NoError);
  // readStatus is a plain variable, so it may be read only after the join.
  reader.join();
  EXPECT_EQ(readStatus, kMXPStatus_Cancelled);
  EXPECT_EQ(SocketTransport_Write(pair.transport, "x", 1, 1), kMXPStatus_Cancelled);
  // The descriptor waited on is the peer's, not the transport's own: a cancelled transport refuses
  // waits on other descriptors as well.
  EXPECT_EQ(SocketTransport_Wait(pair.transport, pair.peer, 0, 1), kMXPStatus_Cancelled);
  EXPECT_EQ(SocketTransport_Cancel(pair.transport), kMXPStatus_NoError);  // a second cancel does nothing
}

TEST(SocketTransportEntry, RefusesWrongTagsMissingSocketsAndBadModes) {
  SocketTransport fake{};
  fake.tag = 0x12345678;
  EXPECT_EQ(SocketTransport_GetNativeSocket(&fake), -1);
  EXPECT_EQ(SocketTransport_Delete(&fake), kMXPStatus_BadReference);
  EXPECT_EQ(SocketTransport_Read(nullptr, 1, 1, nullptr, nullptr, 0, 0), kMXPStatus_BadReference);

  SocketTransportRef unconnected = nullptr;
  ASSERT_EQ(SocketTransport_Create(&unconnected), kMXPStatus_NoError);
  // The tag is valid but there is no socket yet, which gives NotReady instead of BadReference.
  EXPECT_EQ(SocketTransport_Write(unconnected, "x", 1, 0), kMXPStatus_NotReady);
  EXPECT_EQ(unconnected->read, &SocketTransport_Read);
  SocketTransport_Delete(unconnected);

  Pair pair;
  // Modes run from 0 to 2, so 3 is the first value out of range.
  EXPECT_EQ(SocketTransport_Wait(pair.transport, pair.peer, 3, 0), kMXPStatus_BadArgument);
  EXPECT_EQ(SocketTransport_Write(pair.transport, nullptr, 0, 0), kMXPStatus_NoError);
}

TEST(SocketTransportWrite, LargeWritesArriveWholeThroughPartialSends) {
  Pair pair;
  // A send buffer far smaller than the 4 MiB payload makes the write go out in many pieces, with
  // waits between them.
  int small = 4096;
  setsockopt(SocketTransport_GetNativeSocket(pair.transport), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
  std::string payload(4 << 20, '\0');
  // i * 31 alone repeats every 256 bytes, so a lost or doubled 4096-byte block would go unnoticed.
  // Adding i >> 12 shifts each block by one from the block before it.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 31 + (i >> 12));
  std::string received;
  std::thread reader([&] { received = _ReadAll(pair.peer, payload.size()); });
  EXPECT_EQ(SocketTransport_Write(pair.transport, payload.data(), payload.size(), 10), kMXPStatus_NoError);
  pair.endSending();
  reader.join();
  EXPECT_EQ(received == payload, true);
}

TEST(SocketTransportWrite, PeerCloseIsEPIPEWithoutASignal) {
  Pair pair;
  pair.closePeer();
  std::string payload(1 << 16, 'x');
  // The errno value comes back as the status. A raised SIGPIPE would by default end the whole test
  // process.
  EXPECT_EQ(SocketTransport_Write(pair.transport, payload.data(), payload.size(), 1), EPIPE);
  iovec segment{payload.data(), payload.size()};
  iovec* segments = &segment;
  int count = 1;
  EXPECT_EQ(SocketTransport_WriteV(pair.transport, &segments, &count, 1), EPIPE);
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  fwrite(payload.data(), 1, payload.size(), file);
  // SendFile reads through the descriptor, so bytes still in the stream's own buffer would be
  // missing from the file.
  fflush(file);
  off_t offset = 0, length = static_cast<off_t>(payload.size());
  int none = 0;
  iovec* noSegments = nullptr;
  EXPECT_EQ(SocketTransport_SendFile(pair.transport, &noSegments, &none, &noSegments, &none, fileno(file), &offset,
                                     &length, 1),
            EPIPE);
  fclose(file);
}

TEST(SocketTransportWriteV, SendsSegmentsInOrderAndConsumesTheArray) {
  Pair pair;
  // The 6-byte segment between two large ones makes the sender cross segment boundaries and resume
  // inside a segment.
  std::string parts[3] = {std::string(100000, 'a'), "middle", std::string(300000, 'z')};
  iovec vec[3];
  for (int i = 0; i < 3; ++i) vec[i] = {parts[i].data(), parts[i].size()};
  iovec* segments = vec;
  int count = 3;
  const std::string expected = parts[0] + parts[1] + parts[2];
  std::string received;
  std::thread reader([&] { received = _ReadAll(pair.peer, expected.size()); });
  EXPECT_EQ(SocketTransport_WriteV(pair.transport, &segments, &count, 10), kMXPStatus_NoError);
  pair.endSending();
  reader.join();
  // A finished call leaves nothing to resume: the count is zero and the array pointer null.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(segments, nullptr);
  EXPECT_TRUE(received == expected);
}

TEST(SocketTransportSendFile, SendsHeadersFileRangeAndTrailers) {
  Pair pair;
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  std::string content(1 << 20, '\0');
  // 251 does not divide any power of two, so data taken from an offset wrong by a page or block
  // would not match.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
  fwrite(content.data(), 1, content.size(), file);
  fflush(file);
  std::string head = "HEAD", tail = "TAIL";
  iovec headers[1] = {{head.data(), head.size()}};
  iovec trailers[1] = {{tail.data(), tail.size()}};
  iovec* h = headers;
  iovec* t = trailers;
  int hc = 1, tc = 1;
  // Leaves out 10 bytes at each end, 1048556 of 1048576, so a send that ignored the offset or ran
  // on to the end of the file would show.
  off_t offset = 10, length = static_cast<off_t>(content.size() - 20);
  const std::string expected = head + content.substr(10, content.size() - 20) + tail;
  std::string received;
  std::thread reader([&] { received = _ReadAll(pair.peer, expected.size()); });
  EXPECT_EQ(SocketTransport_SendFile(pair.transport, &h, &hc, &t, &tc, fileno(file), &offset, &length, 10),
            kMXPStatus_NoError);
  pair.endSending();
  reader.join();
  fclose(file);
  EXPECT_TRUE(received == expected);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(hc + tc, 0);
}

TEST(SocketTransportWait, WorksWithDescriptorsAbove1024) {
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < 1200) GTEST_SKIP() << "descriptor limit " << limit.rlim_max << " is below 1200";
  rlimit raised = limit;
  // Raises the soft limit only, and keeps it where it is already above 1200.
  raised.rlim_cur = std::max<rlim_t>(limit.rlim_cur, 1200);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  // open returns the lowest free number, so holding descriptors up to 1030 pushes the pair's
  // sockets past 1024, the size of select's fixed descriptor set.
  std::vector<int> filler;
  while (filler.empty() || filler.back() < 1030) filler.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  {
    Pair pair;
    EXPECT_GT(SocketTransport_GetNativeSocket(pair.transport), 1024);
    ASSERT_EQ(write(pair.peer, "hello", 5), 5);
    char buffer[8];
    size_t count = 0;
    EXPECT_EQ(SocketTransport_Read(pair.transport, 5, 5, buffer, &count, 0, 1), kMXPStatus_NoError);
    EXPECT_EQ(std::string(buffer, count), "hello");
    // The five bytes were consumed above, so this poll must find nothing, even with a high
    // descriptor.
    EXPECT_EQ(SocketTransport_Read(pair.transport, 1, 1, buffer, &count, 0, 0), kMXPStatus_TimedOut);
  }
  for (int fd : filler) close(fd);
  // The limit belongs to the whole process, so it is put back for the tests that follow.
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
