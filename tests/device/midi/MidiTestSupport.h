/*
 * Lets a test write saved settings, run a MIDI model on them and read back what it did, without
 * MIDI hardware. Flags and ids are turned into records, records into a settings tree, and the
 * fixture's start() takes the model through load, initialise and start in that order. Ports have
 * to be put on the hub before start() for the model to find them. The hub is shared by the whole
 * process, so the fixture clears it after each test.
 */
#pragma once
// A MIDI model on the hub of virtual ports, with helpers to drive it as the settings page does.
#include "device/midi/YorevaRtMidiModel.h"

#include "platform/winmm/MidiHub.h"

#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace yoreva::device::midi::testing {

namespace hub = platform::winmm::hub;
using Bytes = std::vector<unsigned char>;

struct Flags {
  bool note = false;
  bool cc = false;
  bool clock = false;
};

// A settings record.
inline boost::property_tree::ptree record(const std::string& id, const std::string& name, Flags f) {
  MidiDeviceInfo info;
  info.device_id = id;
  // Widens the name byte by byte, which is right for ASCII names only.
  info.name = std::wstring(name.begin(), name.end());
  info.enable_note = f.note;
  info.enable_cc = f.cc;
  info.enable_clock = f.clock;
  return SaveDeviceInfo(info);
}

// A "midi" subtree with the given input and output records.
inline boost::property_tree::ptree settings(const std::vector<boost::property_tree::ptree>& inputs,
                                            const std::vector<boost::property_tree::ptree>& outputs) {
  boost::property_tree::ptree tree;
  tree.put("api", "rtmidi");
  boost::property_tree::ptree rtmidi;
  boost::property_tree::ptree in;
  for (const auto& r : inputs) in.push_back({"", r});
  boost::property_tree::ptree out;
  for (const auto& r : outputs) out.push_back({"", r});
  // A direction without records gets no key at all, so get_child("rtmidi.output") on the result
  // works only if an output was given.
  if (!inputs.empty()) rtmidi.add_child("input", in);
  if (!outputs.empty()) rtmidi.add_child("output", out);
  tree.add_child("rtmidi", rtmidi);
  return tree;
}

class MidiModelTest : public ::testing::Test {
 protected:
  using Proof = MidiModel::Proof;

  void SetUp() override { hub::Use(); }
  void TearDown() override {
    // The model goes first, so that it closes its ports while the hub still has them.
    model.reset();
    hub::Reset();
  }

  // Loads, initialises and starts, as the device manager does at start-up.
  void start(const boost::property_tree::ptree& tree = {}) {
    Proof lock(*model);
    model->LoadSettings(lock, tree);
    model->Initialize(lock);
    model->Start(lock);
  }

  MidiModel::DeviceList inputs() {
    // The lock covers this one call. The list is a snapshot: after a Refresh it has to be fetched
    // again to see the new devices.
    Proof lock(*model);
    return model->GetInputDevices(lock);
  }
  MidiModel::DeviceList outputs() {
    Proof lock(*model);
    return model->GetOutputDevices(lock);
  }
  MidiStream* stream() {
    Proof lock(*model);
    return model->GetStream(lock);
  }
  int state() {
    Proof lock(*model);
    return model->GetState(lock);
  }

  static MidiDeviceInfo info(const std::shared_ptr<MidiDevice>& device) {
    MidiDevice::Proof lock(*device);
    return device->GetInfo(lock);
  }
  static void set(const std::shared_ptr<MidiDevice>& device, Flags f) {
    MidiDevice::Proof lock(*device);
    device->SetEnableNote(lock, f.note);
    device->SetEnableCC(lock, f.cc);
    device->SetEnableClock(lock, f.clock);
  }

  // The bytes each destination received, in order, as "port: bytes" lines.
  static std::vector<std::string> received() {
    std::vector<std::string> lines;
    for (const auto& s : hub::Take()) {
      std::string line = s.port + ":";
      for (unsigned char b : s.bytes) {
        // Room for a space, two hex digits and the terminating zero. The bytes 90 3C 64 sent to
        // "Synth:In" read "Synth:In: 90 3C 64".
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
      }
      lines.push_back(line);
    }
    return lines;
  }

  // Built with the fixture, before SetUp() selects the hub, so the model's constructor must not
  // open any MIDI handle.
  std::unique_ptr<YorevaRtMidiModel> model = std::make_unique<YorevaRtMidiModel>();
};

}  // namespace yoreva::device::midi::testing
