/*
 * Plays the USB stack from settings that a test fills in, and records what the port asks of it.
 * The backend finds interfaces by index, opens them by path and hands out handles that read one
 * script shared by all of them. A transfer ends at once, fails, or stays pending until enough
 * polls have been made; bytes queued in a handle's input come back through reads. Removal handlers
 * are kept by token and run when the test delivers a removal.
 */
#pragma once

// A scripted stand-in for the USB stack, so that the port's contract can be
// checked without a device.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "port/usb_backend.h"

namespace velk::test {

struct FakeUsbHandleScript {
    // How a transfer starts: Done at once, Pending for pendingPolls polls
    // (-1: forever), or Failed with startError.
    UsbDeviceHandle::Io writeStart = UsbDeviceHandle::Io::Done;
    UsbDeviceHandle::Io readStart = UsbDeviceHandle::Io::Done;
    int32_t startError = usb_error::kNone;
    int pendingPolls = -1;
    // Any other error than kIoIncomplete turns a pending poll into a failed one.
    int32_t pollError = usb_error::kIoIncomplete;  // error of a pending poll
    bool resetOk = true;
};

class FakeUsbHandle : public UsbDeviceHandle {
  public:
    // Only a reference is kept, so the script must outlive the handle, and a change made after
    // opening counts from the next call.
    explicit FakeUsbHandle(FakeUsbHandleScript& script) : script_(script) {}

    Io StartWrite(const uint8_t* data, int32_t length, int32_t& count, int32_t& error) override {
        // Recorded before the outcome is chosen, so the bytes of a failed or pending write are in
        // written as well.
        written.insert(written.end(), data, data + length);
        return Start(script_.writeStart, length, count, error);
    }
    Io StartRead(uint8_t* buffer, int32_t capacity, int32_t& count, int32_t& error) override {
        // A pending read is filled only by a later poll, so the caller's buffer must stay valid
        // until then.
        readBuffer_ = buffer;
        readCapacity_ = capacity;
        // A read that is done at once takes what is queued, which may be nothing: count is then 0
        // and the result still Done.
        if (script_.readStart == Io::Done) {
            count = Take();
            return Io::Done;
        }
        return Start(script_.readStart, 0, count, error);
    }
    Io PollTransfer(int32_t& count, int32_t& error) override {
        ++polls;
        // With pendingPolls at 2, the first two polls report pollError and the third completes. A
        // negative value short-circuits the test, so the countdown is never touched and the
        // transfer never completes.
        if (script_.pendingPolls < 0 || pollsLeft_-- > 0) {
            error = script_.pollError;
            return error == usb_error::kIoIncomplete ? Io::Pending : Io::Failed;
        }
        count = readBuffer_ ? Take() : pendingLength_;
        return Io::Done;
    }
    int32_t QueuedBytes() override { return static_cast<int32_t>(input.size()); }
    void ClearError() override { ++clearErrors; }
    void CancelIo() override { ++cancels; }
    bool ResetPipes() override {
        ++pipeResets;
        return script_.resetOk;
    }

    std::deque<uint8_t> input;  // what the device has sent
    std::vector<uint8_t> written;
    int polls = 0, clearErrors = 0, cancels = 0, pipeResets = 0;

  private:
    Io Start(Io how, int32_t length, int32_t& count, int32_t& error) {
        if (how == Io::Failed) {
            error = script_.startError;
            return Io::Failed;
        }
        if (how == Io::Done) {
            count = length;
            return Io::Done;
        }
        // The length and the countdown are kept for PollTransfer; count and error stay as the
        // caller had them.
        pendingLength_ = length;
        pollsLeft_ = script_.pendingPolls;
        return Io::Pending;
    }
    // Moves bytes from the front of input up to the capacity and leaves the rest queued: with 6
    // bytes and a capacity of 4, one read gets 4 and the next 2.
    int32_t Take() {
        int32_t n = 0;
        while (n < readCapacity_ && !input.empty()) {
            readBuffer_[n++] = input.front();
            input.pop_front();
        }
        return n;
    }

    FakeUsbHandleScript& script_;
    uint8_t* readBuffer_ = nullptr;
    int32_t readCapacity_ = 0;
    int32_t pendingLength_ = 0;
    int pollsLeft_ = 0;
};

class FakeUsbBackend : public UsbBackend {
  public:
    // The stack's own traces of a failed lookup, which the port passes on.
    static constexpr const char* kSetNotReadTrace = "fake: set of the class not read\n";
    static constexpr const char* kNoMemberTrace = "fake: no interface at the index\n";

    UsbInterfaceLookup FindInterface(const UsbInterfaceClass& cls, int memberIndex) override {
        ++listCalls;
        listedClasses.push_back(cls);
        UsbInterfaceLookup found;
        // A scripted list error comes before the index check, so it is reported even when
        // interfaces has a member there.
        if (listError != usb_error::kNone) {
            found.stage = UsbInterfaceLookup::Stage::SetNotRead;
            found.error = listError;
            found.traces = {kSetNotReadTrace};
        } else if (memberIndex < 0 || static_cast<size_t>(memberIndex) >= interfaces.size()) {
            found.error = usb_error::kNoMoreItems;
            found.traces = {kNoMemberTrace};
        } else {
            found.stage = UsbInterfaceLookup::Stage::Found;
            found.path = interfaces[static_cast<size_t>(memberIndex)];
        }
        return found;
    }
    // Every attempt is recorded, failed ones too. A path without an entry in openErrors opens, and
    // error is then left untouched.
    std::unique_ptr<UsbDeviceHandle> OpenInterface(const std::string& path,
                                                   int32_t& error) override {
        opened.push_back(path);
        if (auto it = openErrors.find(path); it != openErrors.end()) {
            error = it->second;
            return nullptr;
        }
        auto h = std::make_unique<FakeUsbHandle>(script);
        // The caller owns the handle; this pointer is good only until that owner destroys it.
        lastHandle = h.get();
        return h;
    }
    bool ListDevices(bool presentOnly, std::vector<UsbDeviceNode>& out) override {
        out = presentOnly ? presentNodes : allNodes;
        return true;
    }
    bool RestartDevice(const UsbDeviceNode& node) override {
        restarted.push_back(node.location);
        // Runs before the result is returned, so a test can change the interfaces or nodes as a
        // restart would.
        if (onRestart)
            onRestart();
        return restartOk;
    }
    // A registration that fails stores no handler and leaves token as it was. Tokens count up from
    // 1 and are not used again after removal.
    int32_t RegisterRemoval(const UsbInterfaceClass&, RemovalHandler handler, int& token) override {
        if (registerError != usb_error::kNone)
            return registerError;
        token = nextToken_++;
        handlers[token] = std::move(handler);
        return usb_error::kNone;
    }
    void UnregisterRemoval(int token) override { handlers.erase(token); }

    // What the event loop does when the device goes away.
    void DeliverRemoval() {
        // A handler may unregister itself or another one, which would break a loop over handlers
        // itself. The loop runs over a copy, and the lookup skips a handler that an earlier one
        // has removed.
        auto copy = handlers;
        for (auto& [token, handler] : copy)
            if (handlers.count(token))
                handler();
    }

    std::vector<std::string> interfaces;
    int32_t listError = usb_error::kNone;
    std::map<std::string, int32_t> openErrors;
    std::vector<UsbDeviceNode> allNodes, presentNodes;
    std::function<void()> onRestart;
    bool restartOk = true;
    int32_t registerError = usb_error::kNone;
    FakeUsbHandleScript script;

    int listCalls = 0;
    std::vector<UsbInterfaceClass> listedClasses;
    std::vector<std::string> opened, restarted;
    std::map<int, RemovalHandler> handlers;
    FakeUsbHandle* lastHandle = nullptr;

  private:
    int nextToken_ = 1;
};

}  // namespace velk::test
