// Reply bytes from the PLC through the real exchange code: the request is
// built and sent as the editor does, the replies come from a scripted port.
// Byte 0 picks the exchange, byte 1 the chunk size of the replies.

#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_target.h"
#include "link/block_transfer.h"
#include "link/link_session.h"
#include "link/transaction.h"
#include "online/link_messages.h"
#include "platform/clock.h"
#include "scripted_port.h"

// Each input plays one exchange over a LinkSession whose port replays the bytes after the first
// two, so no hardware is needed and waits run on the fake clock. The switch picks the exchange,
// with checks inside the receive callback and on the decoded reply. Whichever exchange ran, and
// however the script ended it, the session must not be left marked as transferring.
VELK_FUZZ_TARGET(reply) {
    using namespace velk;
    if (size < 2)
        return 0;
    // Values 3 and 4 share the block receive with different areas, and 6 lands in the default
    // branch: a first byte of 11 gives 11 % 7 = 4, a read of kAreaParams422.
    const int op = data[0] % 7;
    fuzz::QuietShell shell;
    platform::FakeClock clock;
    auto link = std::make_unique<LinkSession>(shell, clock);
    // The port keeps a pointer into data rather than a copy, so it must not outlive this call. A
    // chunk byte of 0 is raised to 1 by ScriptedPort, and an input of exactly two bytes leaves an
    // empty script whose reads all return 0.
    link->port.SetCurrentPort(std::make_unique<fuzz::ScriptedPort>(data + 2, size - 2, data[1]));
    link->OpenPort();

    switch (op) {
        case 0:
            ConnectPlc(*link, nullptr);
            break;
        case 1:
            CheckPlcType(*link, nullptr);
            break;
        case 2:
            QueryModuleVersion(*link, nullptr, 3, VersionReport::Shown);
            ModuleVersionText(link->linkBuffer);
            break;
        case 3:
        case 4: {
            const int area = op == 3 ? kAreaFrames232 : kAreaParams422;
            ReceiveBlocks(*link, nullptr, 3, area, [](const uint8_t* image, int32_t received) {
                FUZZ_CHECK(image != nullptr);
                FUZZ_CHECK(received >= 0 && received <= kImageSize);
            });
            break;
        }
        case 5: {
            // The outgoing image is fixed, so only the replies vary between inputs.
            std::vector<uint8_t> image(200, 0x5A);
            SendBlocks(*link, nullptr, 3, kAreaFrames422, image.data(),
                       static_cast<int32_t>(image.size()));
            break;
        }
        default: {
            int32_t length = 0;
            BuildRequest(*link, "V03");
            SendRequest(*link);
            if (WaitReply(*link, nullptr, length) == LinkResult::Success) {
                FUZZ_CHECK(length >= 0 && length <= 256);
                uint8_t out[256];
                FUZZ_CHECK(DecodeReplyData(link->linkBuffer, out, sizeof out) <= 256);
            }
            GetNakCode(link->linkBuffer);
            break;
        }
    }
    FUZZ_CHECK(!link->transferRunning);
    return 0;
}
