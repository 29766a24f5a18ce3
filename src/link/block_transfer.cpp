#include "link/block_transfer.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "link/link_result.h"
#include "link/transaction.h"
#include "res/string_table.h"

namespace velk {

namespace {

void AppendAreaChars(PacketBuffer& buffer, int area) {
    switch (area) {
        case kAreaParams232:
        case kAreaFrames232:
        case kAreaParams422:
        case kAreaFrames422:
        case kAreaOsImage:
        case kAreaOsHeader:
            buffer.AppendByte(static_cast<uint8_t>('0' + area / 10));
            buffer.AppendByte(static_cast<uint8_t>('0' + area % 10));
            break;
        default:
            break;  // unknown areas travel without area characters
    }
}

void AppendSlot(PacketBuffer& buffer, uint16_t slot) {
    AppendHexByte(buffer, static_cast<uint8_t>(slot & 0xFF));
}

int BlockSize(const AppState& app) {
    return std::clamp(app.linkBlockSize, 1, kMaxBlockData);
}

// Percentage of done over total, truncated. A total of 0 counts as complete,
// and a module that sends past the total still shows 100.
int Percent(uint32_t done, uint32_t total) {
    if (total == 0 || done >= total)
        return 100;
    return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

// Keeps one transfer at a time: the LinkBuffer and the cancel flag exist once.
class TransferGuard {
  public:
    explicit TransferGuard(AppState& app) : app_(app), acquired_(!app.transferRunning) {
        if (acquired_)
            app_.transferRunning = true;
    }
    ~TransferGuard() {
        if (acquired_)
            app_.transferRunning = false;
    }
    bool Acquired() const { return acquired_; }

  private:
    AppState& app_;
    bool acquired_;
};

void RefuseSecondTransfer(AppState& app) {
    app.shell.Trace("block transfer refused: another transfer is running\n");
    app.shell.Beep();
}

void ShowBlockFailure(AppState& app, platform::WindowRef owner, const char* text) {
    app.shell.Message(owner, text, res::LoadString(res::str::kCommunicationError),
                      platform::Icon::Information);
}

void CloseProgress(std::unique_ptr<platform::ProgressWindow>& window) {
    if (window) {
        if (window->IsOpen())
            window->Destroy();
        window.reset();
    }
}

}  // namespace

bool IsParameterArea(int area) {
    return area == kAreaParams232 || area == kAreaParams422;
}

bool IsReceivableArea(int area) {
    return area == kAreaParams232 || area == kAreaFrames232 || area == kAreaParams422 ||
           area == kAreaFrames422;
}

int AreaForChannel(int channel, bool frames) {
    if (channel == kChannel232)
        return frames ? kAreaFrames232 : kAreaParams232;
    return frames ? kAreaFrames422 : kAreaParams422;
}

void BuildBlockWriteRequest(PacketBuffer& buffer, uint16_t slot, int area, bool more, int sequence,
                            const uint8_t* data, int length, bool cancel) {
    buffer.Clear();
    buffer.AppendByte(kStx);
    buffer.AppendByte('z');
    if (cancel) {
        buffer.AppendByte('4');
        buffer.AppendByte(IsParameterArea(area) ? '1' : '2');
    } else {
        buffer.AppendByte('2');
    }
    AppendSlot(buffer, slot);
    AppendAreaChars(buffer, area);
    buffer.AppendByte(more ? '1' : '0');
    buffer.AppendByte(more ? '1' : '0');
    AppendHexByte(buffer, static_cast<uint8_t>(sequence));
    AppendHexByte(buffer, static_cast<uint8_t>(length));
    for (int i = 0; i < length; ++i)
        AppendHexByte(buffer, data[i]);
    buffer.AppendChecksum();
    buffer.AppendByte(kEtx);
}

void BuildBlockReadRequest(PacketBuffer& buffer, uint16_t slot, int area, int sequence, int size,
                           bool cancel) {
    buffer.Clear();
    buffer.AppendByte(kStx);
    buffer.AppendByte('z');
    if (cancel) {
        buffer.AppendByte(IsParameterArea(area) ? ')' : '*');
    } else {
        buffer.AppendByte('4');
    }
    AppendSlot(buffer, slot);
    AppendAreaChars(buffer, area);
    AppendHexByte(buffer, static_cast<uint8_t>(sequence));
    AppendHexByte(buffer, static_cast<uint8_t>(size));
    buffer.AppendChecksum();
    buffer.AppendByte(kEtx);
}

bool SendBlocks(AppState& app, platform::WindowRef owner, uint16_t slot, int area,
                const uint8_t* data, int32_t count) {
    if (data == nullptr || count < 1) {
        // Nothing to write: no request, and no success either.
        app.shell.Trace("SendBlocks: nothing to send\n");
        return false;
    }
    TransferGuard guard(app);
    if (!guard.Acquired()) {
        RefuseSecondTransfer(app);
        return false;
    }

    int cancelFlag = 0;
    std::unique_ptr<platform::ProgressWindow> progress = app.shell.OpenProgress(owner, &cancelFlag);
    if (progress) {
        progress->SetTitle("Sending");
        progress->SetItemText(kProgressStatusId, "Sending Data......");
    }

    const uint32_t total = IsParameterArea(area) ? kBasicParamsTotal : static_cast<uint32_t>(count);
    const int blockSize = BlockSize(app);
    uint32_t sent = 0;
    int sequence = 0;
    int32_t position = 0;
    int32_t remaining = count;

    for (;;) {
        app.shell.PumpMessages();

        const bool cancel = cancelFlag == 1;  // read once per block
        const int length = std::min<int32_t>(remaining, blockSize);
        const bool more = remaining > length;
        BuildBlockWriteRequest(app.linkBuffer, slot, area, more, sequence, data + position, length,
                               cancel);
        position += length;
        remaining -= length;
        sent += static_cast<uint32_t>(length);
        sequence = NextSequence(sequence);
        const bool last = remaining == 0;

        SendRequest(app);

        if (cancel) {
            // The cancel request's reply is not awaited; the window is gone.
            ++app.unawaitedReplies;
            app.linkBuffer.Clear();
            progress.reset();
            return false;
        }

        if (progress && progress->IsOpen()) {
            progress->SetItemText(kProgressRateId, std::to_string(Percent(sent, total)));
        }

        int32_t dataLength = 0;
        const LinkResult result = WaitReply(app, owner, dataLength);
        if (result != LinkResult::Success) {
            ShowLinkResult(app, result, owner);
            CloseProgress(progress);
            return false;
        }
        if (last) {
            CloseProgress(progress);
            return true;
        }
    }
}

bool ReceiveBlocks(AppState& app, platform::WindowRef owner, uint16_t slot, int area,
                   const ReceivedImageSink& store) {
    if (!IsReceivableArea(area)) {
        app.shell.Trace("ReceiveBlocks: area cannot be read\n");
        return false;
    }
    TransferGuard guard(app);
    if (!guard.Acquired()) {
        RefuseSecondTransfer(app);
        return false;
    }

    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[kImageSize]());
    if (!image) {
        app.shell.Message(owner, res::LoadString(res::str::kNoMemory),
                          res::LoadString(res::str::kSystemError), platform::Icon::Information);
        return false;
    }

    int cancelFlag = 0;
    std::unique_ptr<platform::ProgressWindow> progress = app.shell.OpenProgress(owner, &cancelFlag);
    if (progress) {
        progress->SetTitle("Receiving");
        progress->SetItemText(kProgressStatusId, "Receiving Data......");
    }

    const bool params = IsParameterArea(area);
    uint32_t total = params ? kBasicParamsTotal : 0;
    uint32_t received = 0;
    int32_t writePosition = 0;
    int sequence = 0;
    bool first = true;
    bool ok = true;

    for (;;) {
        app.shell.PumpMessages();

        const bool cancel = cancelFlag == 1;
        BuildBlockReadRequest(app.linkBuffer, slot, area, sequence, BlockSize(app), cancel);
        sequence = NextSequence(sequence);
        SendRequest(app);

        if (cancel) {
            ++app.unawaitedReplies;
            progress.reset();
            return false;
        }

        int32_t dataLength = 0;
        const LinkResult result = WaitReply(app, owner, dataLength);
        if (result != LinkResult::Success) {
            ShowLinkResult(app, result, owner);
            ok = false;
            break;
        }

        // ACK 'z' + four characters + count (2) + data, then checksum and EOT:
        // the count must be there and every announced byte must be carried.
        const PacketBuffer& reply = app.linkBuffer;
        if (dataLength < 6) {
            ShowBlockFailure(app, owner, kBlockInvalidText);
            ok = false;
            break;
        }
        const int count = HexPairToByte(static_cast<char>(reply[6]), static_cast<char>(reply[7]));
        if (6 + 2 * count > dataLength) {
            ShowBlockFailure(app, owner, kBlockInvalidText);
            ok = false;
            break;
        }
        if (count > kImageSize - writePosition) {
            ShowBlockFailure(app, owner, kImageOverflowText);
            ok = false;
            break;
        }
        HexTextToBytes(reinterpret_cast<const char*>(reply.Data() + 8), image.get() + writePosition,
                       count);
        writePosition += count;
        received += static_cast<uint32_t>(count);
        // The length word counts the bytes after itself: the image is two
        // bytes longer. Stopping at the word's count would lose the end of the
        // last frame's immediate-response name.
        if (first && !params)
            total = static_cast<uint32_t>(MakeWord(image[0], image[1])) + 2;
        first = false;

        if (progress && progress->IsOpen()) {
            progress->SetItemText(kProgressRateId, std::to_string(Percent(received, total)));
        }

        if (received >= total)
            break;
        if (count == 0) {
            // A block without data while the image is incomplete would repeat forever.
            ShowBlockFailure(app, owner, kBlockInvalidText);
            ok = false;
            break;
        }
    }

    CloseProgress(progress);
    if (!ok)
        return false;
    if (store)
        store(image.get(), static_cast<int32_t>(received));
    return true;
}

}  // namespace velk
