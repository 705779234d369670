#pragma once
// The network fixtures of the topology renderer: a text file with one base
// station per line, each hung below the Internet or below a station named
// on an earlier line, by a medium, in a read and discovery state, with or
// without a reported problem:
//
//   # comment
//   device office name="Office" product=120 parent=internet medium=ethernet
//   device attic name="Attic" parent=office medium=wifi read=not-found
//
// Keys (all but name optional): name, mac (default 02:00:00:00:00:<n>),
// product (120), parent ("internet"), medium (wifi, ethernet, none;
// default ethernet), read (ok, paused, not-attempted, in-progress,
// no-stored-password, failed, not-found, unarchived; default ok), discovery
// (new, processing, updating, complete, failed; default complete), problem
// (yes, no), badge (a number shown on the device) and progress (0 to 1).
// A device read as not-found is reported missing once the picture is made.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TopoRenderDevice {
  std::string id, name, mac, parent = "internet";
  int64_t productID = 120;
  int32_t medium = 2;
  int32_t readStatus = 0;
  int32_t discoveryStatus = 3;
  bool problem = false;
  uint64_t badge = 0;
  std::optional<float> progress;
};

struct TopoRenderFixture {
  std::vector<TopoRenderDevice> devices;
};

// Reads a fixture; on a fault returns false with "line N: what" in `error`.
bool TopoRenderFixture_Parse(const std::string& text, TopoRenderFixture* out, std::string* error);
bool TopoRenderFixture_Load(const std::string& path, TopoRenderFixture* out, std::string* error);
