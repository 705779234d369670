#pragma once
// What the service browser and the service object share: the serial queue
// their DNS-SD replies arrive on. Internal to host/dnssd.
#include "host/runtime/dispatch_queue.h"

// The queue of every browser's and service's DNS-SD connection. Its work
// only records replies and hands delegate calls to an executor; it never
// waits for anything.
DispatchQueueRef DNSSDObject_ReplyQueue();
