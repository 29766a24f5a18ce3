/*
 * Joins the USB port code to an in-process PLC simulator. A lookup finds one interface while the
 * device is present, and opening it gives a handle onto the shared simulator. A write feeds the
 * simulator at once and queues its replies, which later reads drain. The simulator is held by
 * reference, so it must outlive the backend and its handles.
 */
#pragma once

// A USB stack whose one device is the simulated PLC: what is written reaches
// the PLC, its replies queue up for reading.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "port/usb_backend.h"
#include "sim/plc_simulator.h"

namespace velk::test {

class SimUsbHandle : public UsbDeviceHandle {
  public:
    explicit SimUsbHandle(sim::PlcSimulator& plc) : plc_(plc) {}
    Io StartWrite(const uint8_t* data, int32_t length, int32_t& count, int32_t&) override {
        // Chunk boundaries are dropped: chunks of 3 and 2 bytes become five queued bytes that one
        // read can take.
        for (const sim::Reply& r : plc_.Feed(data, static_cast<size_t>(length)))
            for (const auto& chunk : r.chunks)
                input_.insert(input_.end(), chunk.begin(), chunk.end());
        count = length;
        return Io::Done;
    }
    Io StartRead(uint8_t* buffer, int32_t capacity, int32_t& count, int32_t&) override {
        count = 0;
        // An empty queue ends the read with a count of 0, and bytes beyond the capacity wait for
        // the next read.
        while (count < capacity && !input_.empty()) {
            buffer[count++] = input_.front();
            input_.pop_front();
        }
        return Io::Done;
    }
    Io PollTransfer(int32_t& count, int32_t&) override {
        count = 0;
        return Io::Done;
    }
    int32_t QueuedBytes() override { return static_cast<int32_t>(input_.size()); }
    void ClearError() override {}
    void CancelIo() override {}
    bool ResetPipes() override { return true; }

  private:
    sim::PlcSimulator& plc_;
    std::deque<uint8_t> input_;
};

class SimUsbBackend : public UsbBackend {
  public:
    explicit SimUsbBackend(sim::PlcSimulator& plc) : plc_(plc) {}
    UsbInterfaceLookup FindInterface(const UsbInterfaceClass& cls, int memberIndex) override {
        UsbInterfaceLookup found;
        // Only index 0 of the default class matches, so a search by rising index ends at 1.
        if (present && cls == UsbConfig{}.InterfaceClass() && memberIndex == 0) {
            found.stage = UsbInterfaceLookup::Stage::Found;
            found.path = "usb:001:002:0";
        } else {
            found.error = usb_error::kNoMoreItems;
        }
        return found;
    }
    std::unique_ptr<UsbDeviceHandle> OpenInterface(const std::string&, int32_t&) override {
        return std::make_unique<SimUsbHandle>(plc_);
    }
    bool ListDevices(bool, std::vector<UsbDeviceNode>& nodes) override {
        nodes.clear();
        return true;
    }
    bool RestartDevice(const UsbDeviceNode&) override { return false; }
    int32_t RegisterRemoval(const UsbInterfaceClass&, RemovalHandler h, int& token) override {
        token = next_++;
        handlers_[token] = std::move(h);
        return usb_error::kNone;
    }
    void UnregisterRemoval(int token) override { handlers_.erase(token); }

    // The cable comes out: the event loop hands the notice to whoever listens.
    void Unplug() {
        present = false;
        // A handler may unregister itself while it runs, which would invalidate an iterator into
        // handlers_. Walking a copy avoids that, and the count check skips a handler that an
        // earlier one has removed.
        auto copy = handlers_;
        for (auto& [token, h] : copy)
            if (handlers_.count(token))
                h();
    }

    bool present = true;

  private:
    sim::PlcSimulator& plc_;
    std::map<int, RemovalHandler> handlers_;
    int next_ = 1;
};

}  // namespace velk::test
