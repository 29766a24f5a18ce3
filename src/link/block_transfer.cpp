#include "link/block_transfer.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "codec/hex_text.h"
#include "link/block_variants.h"
#include "link/link_result.h"
#include "link/transaction.h"

namespace velk {

namespace {

// The area goes out as two decimal characters: an area numbered 12 gives '1' and '2', one numbered
// 5 gives '0' and '5'.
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
    // Only the low byte of the slot travels: 0x0123 is sent as 0x23.
    AppendHexByte(buffer, static_cast<uint8_t>(slot & 0xFF));
}

int BlockSize(const LinkSession& link) {
    // The lower bound matters to SendCore: with a block size of 0 the remaining count would never
    // shrink and the loop would not end.
    return std::clamp(link.linkBlockSize, 1, kMaxBlockData);
}

// Keeps one transfer at a time: the LinkBuffer and the cancel flag exist once.
class TransferGuard {
  public:
    // Takes the flag only if it is free. A refused guard remembers that it holds nothing, so its
    // destructor does not release the flag of the transfer that is running.
    explicit TransferGuard(LinkSession& link) : link_(link), acquired_(!link.transferRunning) {
        if (acquired_)
            link_.transferRunning = true;
    }
    ~TransferGuard() {
        if (acquired_)
            link_.transferRunning = false;
    }
    bool Acquired() const { return acquired_; }

  private:
    LinkSession& link_;
    bool acquired_;
};

Outcome RefuseSecondTransfer(LinkSession& link) {
    link.host.Trace("block transfer refused: another transfer is running\n");
    return Outcome::Failed(LinkFault::TransferRunning);
}

// The total a frame image announces in its first block (its length word
// counts the bytes after itself), or nothing when that cannot fit the image:
// refused at once instead of after every block the module would send.
std::optional<uint32_t> AnnouncedImageTotal(const uint8_t* firstBytes) {
    // Added in 32 bits, so a word of 65535 gives 65537 and is compared as such instead of wrapping
    // to 1. A word of 98 means an image of 100 bytes.
    const uint32_t total = static_cast<uint32_t>(MakeWord(firstBytes[0], firstBytes[1])) + 2;
    if (total > static_cast<uint32_t>(kImageSize))
        return std::nullopt;
    return total;
}

// Accepts an empty pointer, as in a transfer without a progress window, and a window that has
// already been closed; Destroy is called only while it is open.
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

// The two OS areas are left out, so ReceiveBlocks refuses them before any request is sent.
bool IsReceivableArea(int area) {
    return area == kAreaParams232 || area == kAreaFrames232 || area == kAreaParams422 ||
           area == kAreaFrames422;
}

int AreaForChannel(int channel, bool frames) {
    // Every channel other than kChannel232 is taken as the 422 one.
    if (channel == kChannel232)
        return frames ? kAreaFrames232 : kAreaParams232;
    return frames ? kAreaFrames422 : kAreaParams422;
}

// Builds the whole packet anew in the buffer: command, slot, area, the more flag twice, sequence,
// length, data, checksum. A cancel changes only the command characters; it still carries its block
// and flags.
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
    // '1' while further blocks follow, '0' on the last; both characters have the same value.
    buffer.AppendByte(more ? '1' : '0');
    buffer.AppendByte(more ? '1' : '0');
    AppendHexByte(buffer, static_cast<uint8_t>(sequence));
    AppendHexByte(buffer, static_cast<uint8_t>(length));
    for (int i = 0; i < length; ++i)
        AppendHexByte(buffer, data[i]);
    // The checksum comes after all other fields are in the buffer and before the closing ETX.
    buffer.AppendChecksum();
    buffer.AppendByte(kEtx);
}

// Asks for the next block of at most size bytes. A cancel replaces the command '4' by one
// character that depends on whether the area holds parameters, and the rest of the request keeps
// its form.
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

namespace {

// What tells the engines' variants apart: SendBlocks and TransmitBlocks run
// the same loop, as do ReceiveBlocks and ReceiveReplyBlocks.
struct SendForm {
    bool withProgress = true;
    const char* title = "Sending";
    const char* status = "Sending Data......";
    uint32_t total = 0;
    bool oneByteCancel = false;  // ')' / '*' in place of '2', else '4','1' / '4','2'
};

void OpenProgressWindow(LinkSession& link, platform::WindowRef owner, int& cancelFlag,
                        const char* title, const char* status,
                        std::unique_ptr<platform::ProgressWindow>& progress) {
    progress = link.host.OpenProgress(owner, &cancelFlag);
    if (progress) {
        progress->SetTitle(title);
        progress->SetItemText(kProgressStatusId, status);
    }
}

void ShowPercent(std::unique_ptr<platform::ProgressWindow>& progress, int percent) {
    if (progress && progress->IsOpen())
        progress->SetItemText(kProgressRateId, std::to_string(percent));
}

Outcome SendCore(LinkSession& link, platform::WindowRef owner, uint16_t slot, int area,
                 const uint8_t* data, int32_t count, const SendForm& form) {
    TransferGuard guard(link);
    if (!guard.Acquired())
        return RefuseSecondTransfer(link);

    int cancelFlag = 0;
    std::unique_ptr<platform::ProgressWindow> progress;
    if (form.withProgress)
        OpenProgressWindow(link, owner, cancelFlag, form.title, form.status, progress);

    const int blockSize = BlockSize(link);
    uint32_t sent = 0;
    int sequence = 0;
    int32_t position = 0;
    int32_t remaining = count;

    for (;;) {
        link.host.PumpMessages();

        const bool cancel = cancelFlag == 1;  // read once per block
        const int length = std::min<int32_t>(remaining, blockSize);
        const bool more = remaining > length;
        if (form.oneByteCancel) {
            BuildTransmitBlockRequest(link.linkBuffer, slot, area,
                                      BlockSpan{position, length, more, sequence}, data + position,
                                      cancel);
        } else {
            BuildBlockWriteRequest(link.linkBuffer, slot, area, more, sequence, data + position,
                                   length, cancel);
        }
        position += length;
        remaining -= length;
        sent += static_cast<uint32_t>(length);
        sequence = NextSequence(sequence);
        const bool last = remaining == 0;

        SendRequest(link);

        if (cancel) {
            // The cancel request's reply is not awaited; the window is gone.
            ++link.unawaitedReplies;
            link.linkBuffer.Clear();
            progress.reset();
            return Outcome::Cancelled();
        }

        ShowPercent(progress, BlockPercent(sent, form.total));

        int32_t dataLength = 0;
        const LinkResult result = WaitReply(link, owner, dataLength);
        if (result != LinkResult::Success) {
            CloseProgress(progress);
            return Outcome::Failed(result).During(LinkStep::SendBlocks);
        }
        if (last) {
            CloseProgress(progress);
            return Outcome::Done();
        }
    }
}

// Takes one block's reply: nullopt while blocks follow, else how the run ends.
using BlockTaker =
    std::function<std::optional<Outcome>(const PacketBuffer& reply, int32_t dataLength)>;

Outcome ReceiveCore(LinkSession& link, platform::WindowRef owner, uint16_t slot, int area,
                    const BlockTaker& take, const std::function<int()>& percent) {
    TransferGuard guard(link);
    if (!guard.Acquired())
        return RefuseSecondTransfer(link);

    int cancelFlag = 0;
    std::unique_ptr<platform::ProgressWindow> progress;
    OpenProgressWindow(link, owner, cancelFlag, "Receiving", "Receiving Data......", progress);

    int sequence = 0;
    Outcome outcome = Outcome::Done();
    bool received = false;  // a block has come: its percent is shown
    for (;;) {
        link.host.PumpMessages();

        const bool cancel = cancelFlag == 1;
        BuildBlockReadRequest(link.linkBuffer, slot, area, sequence, BlockSize(link), cancel);
        sequence = NextSequence(sequence);
        SendRequest(link);

        if (cancel) {
            ++link.unawaitedReplies;
            progress.reset();
            return Outcome::Cancelled();
        }
        // Drawn while the request is on the line, as the send engine does,
        // not between a reply and the next request.
        if (received)
            ShowPercent(progress, percent());

        int32_t dataLength = 0;
        const LinkResult result = WaitReply(link, owner, dataLength);
        if (result != LinkResult::Success) {
            outcome = Outcome::Failed(result).During(LinkStep::ReceiveBlocks);
            break;
        }
        const std::optional<Outcome> end = take(link.linkBuffer, dataLength);
        if (end && !end->Succeeded()) {
            outcome = *end;
            break;
        }
        received = true;
        if (end) {
            ShowPercent(progress, percent());
            break;
        }
    }
    CloseProgress(progress);
    return outcome;
}

}  // namespace

Outcome SendBlocks(LinkSession& link, platform::WindowRef owner, uint16_t slot, int area,
                   const uint8_t* data, int32_t count) {
    if (data == nullptr || count < 1) {
        // Nothing to write: no request, and no success either.
        link.host.Trace("SendBlocks: nothing to send\n");
        return Outcome::Failed(LinkFault::NothingToMove);
    }
    SendForm form;
    form.total = IsParameterArea(area) ? kBasicParamsTotal : static_cast<uint32_t>(count);
    return SendCore(link, owner, slot, area, data, count, form);
}

Outcome TransmitBlocks(LinkSession& link, platform::WindowRef owner, uint16_t slot, int area,
                       const uint8_t* data, int32_t count, bool withProgress) {
    if (count == 0)
        return Outcome::Done();
    if (data == nullptr || count < 0) {
        link.host.Trace("TransmitBlocks: no data\n");
        return Outcome::Failed(LinkFault::NothingToMove);
    }
    SendForm form;
    form.withProgress = withProgress;
    form.title = kTransmitTitle;
    form.status = kTransmitStatus;
    form.total = static_cast<uint32_t>(count);
    form.oneByteCancel = true;
    return SendCore(link, owner, slot, area, data, count, form);
}

Outcome ReceiveBlocks(LinkSession& link, platform::WindowRef owner, uint16_t slot, int area,
                      const ReceivedImageSink& store) {
    if (!IsReceivableArea(area)) {
        link.host.Trace("ReceiveBlocks: area cannot be read\n");
        return Outcome::Failed(LinkFault::NothingToMove);
    }
    if (link.transferRunning)
        return RefuseSecondTransfer(link);

    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[kImageSize]());
    if (!image)
        return Outcome::Failed(LinkFault::NoMemory);

    const bool params = IsParameterArea(area);
    uint32_t total = params ? kBasicParamsTotal : 0;
    uint32_t received = 0;
    int32_t writePosition = 0;
    bool first = true;

    auto take = [&](const PacketBuffer& reply, int32_t dataLength) -> std::optional<Outcome> {
        // ACK 'z' + four characters + count (2) + data, then checksum and EOT:
        // the count must be there and every announced byte must be carried.
        if (dataLength < 6) {
            return Outcome::Failed(LinkFault::BlockInvalid);
        }
        const int count = HexPairToByte(static_cast<char>(reply[6]), static_cast<char>(reply[7]));
        if (6 + 2 * count > dataLength) {
            return Outcome::Failed(LinkFault::BlockInvalid);
        }
        if (count > kImageSize - writePosition) {
            return Outcome::Failed(LinkFault::ImageOverflow);
        }
        HexTextToBytes(reinterpret_cast<const char*>(reply.Data() + 8), image.get() + writePosition,
                       count);
        writePosition += count;
        received += static_cast<uint32_t>(count);
        // The length word counts the bytes after itself: the image is two
        // bytes longer. Stopping at the word's count would lose the end of the
        // last frame's immediate-response name.
        if (first && !params) {
            const std::optional<uint32_t> announced = AnnouncedImageTotal(image.get());
            if (!announced) {
                return Outcome::Failed(LinkFault::ImageOverflow);
            }
            total = *announced;
        }
        first = false;

        if (received >= total)
            return Outcome::Done();
        if (count == 0) {
            // A block without data while the image is incomplete would repeat forever.
            return Outcome::Failed(LinkFault::BlockInvalid);
        }
        return std::nullopt;
    };

    const Outcome outcome =
        ReceiveCore(link, owner, slot, area, take, [&] { return BlockPercent(received, total); });
    if (!outcome)
        return outcome;
    if (store)
        store(image.get(), static_cast<int32_t>(received));
    return Outcome::Done();
}

Outcome ReceiveReplyBlocks(LinkSession& link, platform::WindowRef owner, uint16_t slot, int area,
                           uint8_t* buffer, int32_t capacity, ReplyLength* length) {
    if (length)
        *length = {};
    ReplyBlockCollector collector(area, buffer, capacity);
    auto take = [&](const PacketBuffer& reply, int32_t dataLength) -> std::optional<Outcome> {
        switch (collector.Take(reply, dataLength)) {
            case ReplyBlockCollector::Step::More:
                return std::nullopt;
            case ReplyBlockCollector::Step::Done:
                return Outcome::Done();
            case ReplyBlockCollector::Step::Invalid:
            default:
                return Outcome::Failed(LinkResult::UnknownResponse);
        }
    };
    const Outcome outcome =
        ReceiveCore(link, owner, slot, area, take, [&] { return collector.Percent(); });
    if (outcome && length)
        *length = {collector.Length(), collector.Stored()};
    return outcome;
}

}  // namespace velk
