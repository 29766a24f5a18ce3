#include "port/net_port.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "port/telnet.h"

namespace velk {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Never negative, since poll takes a negative time as no limit. Past the deadline a wait becomes a
// single look.
int Remaining(SteadyTime deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Most significant byte first: 00 00 96 00 gives 0x9600, which is 38400. Of more than four bytes
// the last four count; none gives 0.
uint32_t BigEndian(const std::vector<uint8_t>& v) {
    uint32_t n = 0;
    for (uint8_t b : v)
        n = (n << 8) | b;
    return n;
}

}  // namespace

std::string NetworkPortAddress(platform::Settings& settings) {
    return settings.Value(kNetworkSettingsGroup, kNetworkAddressValue).value_or("");
}

CNetPort::CNetPort(std::string address, int openTimeoutMs)
    : address_(std::move(address)), openTimeoutMs_(openTimeoutMs) {}

CNetPort::~CNetPort() {
    ClosePort();
}

int32_t CNetPort::OpenPort() {
    if (IsPortOpen())
        return 1;
    // The one place that clears the flag, so even an open that fails ends the kLineGone reports.
    lineGone_ = false;
    data_.clear();
    std::string why;
    const std::optional<NetAddress> address = ParseNetAddress(address_, &why);
    if (!address) {
        openError_ = why;
        return 0;
    }
    socket_ = net::Connect(address->host, address->port, openTimeoutMs_, why);
    if (socket_ == net::kNoSocket) {
        openError_ = why;
        return 0;
    }
    if (address->scheme == NetScheme::Rfc2217) {
        telnet_ = std::make_unique<telnet::ClientSession>();
        // ClosePort leaves openError_ alone, so the reason Negotiate set survives it.
        if (!Negotiate()) {
            ClosePort();
            return 0;
        }
    } else {
        telnet_.reset();
        // As the COM port clears its input on open: what a device server had
        // queued before we came is no reply of ours.
        uint8_t drop[256];
        // Ends at the first receive without bytes, whether the queue is empty or the peer has
        // closed; a close comes up at the first ReadData.
        for (net::Received r; (r = net::ReceiveNow(socket_, drop, sizeof drop)).count > 0;) {
        }
    }
    openError_.clear();
    return 1;
}

// WILL COM-PORT-OPTION, the line settings once the server takes it, and every
// answer to them; data before the purge's answer is dropped (it was queued
// before us).
bool CNetPort::Negotiate() {
    // A fresh limit, apart from the one Connect had; all the waits below share it.
    const SteadyTime deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(openTimeoutMs_);
    if (!Put(telnet_->Start())) {
        openError_ = "the server took no bytes";
        return false;
    }
    bool settingsSent = false;
    constexpr uint8_t kAwaited[] = {telnet::kSetBaudRate, telnet::kSetDataSize, telnet::kSetParity,
                                    telnet::kSetStopSize, telnet::kPurgeData};
    for (;;) {
        using ComPort = telnet::ClientSession::ComPort;
        if (telnet_->ComPortState() == ComPort::Refused) {
            openError_ = "the server refused the COM-PORT-OPTION (RFC 2217)";
            return false;
        }
        // The loop passes here again after each chunk received, so settingsSent keeps the settings
        // from going out twice.
        if (telnet_->ComPortState() == ComPort::Accepted && !settingsSent) {
            if (!Put(telnet::LineSettings(kBaudRate))) {
                openError_ = "the server took no bytes";
                return false;
            }
            settingsSent = true;
        }
        // All five answers must be in before the loop ends: the checks after it dereference
        // Answer() without testing it.
        if (settingsSent && std::all_of(std::begin(kAwaited), std::end(kAwaited),
                                        [this](uint8_t c) { return telnet_->AnswerCount(c) > 0; }))
            break;
        if (!net::WaitReadable(socket_, Remaining(deadline))) {
            openError_ = settingsSent ? "the server did not confirm the line settings (RFC 2217)"
                                      : "the server did not answer the COM-PORT-OPTION (RFC 2217)";
            return false;
        }
        uint8_t chunk[512];
        const net::Received r = net::ReceiveNow(socket_, chunk, sizeof chunk);
        if (r.gone) {
            openError_ = r.error.empty() ? "the server closed the connection" : r.error;
            return false;
        }
        std::vector<uint8_t> dropped;
        replies_.clear();
        telnet_->Receive(chunk, r.count, dropped, replies_);
        if (!replies_.empty() && !Put(replies_)) {
            openError_ = "the server took no bytes";
            return false;
        }
    }
    // The server answers with the speed it really uses, which may differ from the one asked for.
    const uint32_t baud = BigEndian(*telnet_->Answer(telnet::kSetBaudRate));
    if (baud != kBaudRate) {
        openError_ = "the server keeps the line at " + std::to_string(baud) + " baud, not " +
                     std::to_string(kBaudRate);
        return false;
    }
    const auto size = telnet_->Answer(telnet::kSetDataSize);
    const auto parity = telnet_->Answer(telnet::kSetParity);
    const auto stop = telnet_->Answer(telnet::kSetStopSize);
    // Each answer must be exactly one byte; the size is tested first so that there is an element 0
    // to compare.
    if (size->size() != 1 || (*size)[0] != 8 || parity->size() != 1 ||
        (*parity)[0] != telnet::kParityNone || stop->size() != 1 ||
        (*stop)[0] != telnet::kStopOne) {
        openError_ = "the server did not take 8 data bits, no parity, one stop bit";
        return false;
    }
    return true;
}

// For telnet commands, which must go out unescaped; SendData escapes its payload and calls SendAll
// itself.
bool CNetPort::Put(const std::vector<uint8_t>& bytes) {
    std::string why;
    return net::SendAll(socket_, bytes.data(), bytes.size(), kWriteTimeoutMs, why);
}

// Called only once data_ is empty, so no received byte is lost with the socket. lineGone_ is what
// tells this from a plain close.
void CNetPort::Gone() {
    lineGone_ = true;
    net::Close(socket_);
    socket_ = net::kNoSocket;
}

// Leaves lineGone_ alone, so after a loss reads still report kLineGone even when the owner has
// closed the port too.
int32_t CNetPort::ClosePort() {
    net::Close(socket_);
    socket_ = net::kNoSocket;
    telnet_.reset();
    data_.clear();
    return 1;
}

int32_t CNetPort::SendData(const uint8_t* data, int32_t length, uint32_t) {
    if (!IsPortOpen() || data == nullptr || length <= 0)
        return 0;
    std::string why;
    bool sent;
    if (telnet_) {
        std::vector<uint8_t> wire;
        // Telnet doubles a data byte 0xFF, so wire can be longer than length; the count returned
        // below is still the caller's.
        telnet::EscapeData(data, static_cast<size_t>(length), wire);
        sent = net::SendAll(socket_, wire.data(), wire.size(), kWriteTimeoutMs, why);
    } else {
        sent = net::SendAll(socket_, data, static_cast<size_t>(length), kWriteTimeoutMs, why);
    }
    // As on the COM port, a failed write shows up later: the next read finds
    // the connection gone, or the reply missing.
    (void)sent;
    return length;
}

// errorFlag is written only when the line is gone, so the caller must clear it beforehand.
int32_t CNetPort::ReadData(uint8_t* buffer, int32_t capacity, int32_t* errorFlag, uint32_t) {
    // Gone stays gone until the next open, as on the COM port.
    if (!IsPortOpen()) {
        if (lineGone_ && errorFlag)
            *errorFlag = kLineGone;
        return 0;
    }
    if (buffer == nullptr || capacity <= 0)
        return 0;
    const size_t want = static_cast<size_t>(capacity);
    // With enough bytes kept, the socket is left alone. On a raw connection, want 10 with 4 kept
    // receives up to 10 more, hands out 10 and keeps at most 4.
    if (data_.size() < want) {
        raw_.resize(want);
        const net::Received r = net::ReceiveNow(socket_, raw_.data(), want);
        if (telnet_) {
            replies_.clear();
            telnet_->Receive(raw_.data(), r.count, data_, replies_);
            if (!replies_.empty())
                Put(replies_);
        } else {
            data_.insert(data_.end(), raw_.begin(), raw_.begin() + static_cast<long>(r.count));
        }
        if (r.gone && data_.empty()) {
            Gone();
            if (errorFlag)
                *errorFlag = kLineGone;
            return 0;
        }
        if (r.gone)
            lineGone_ = true;  // the bytes first; the next read closes
    }
    const size_t n = std::min(want, data_.size());
    if (n > 0)
        std::memcpy(buffer, data_.data(), n);
    data_.erase(data_.begin(), data_.begin() + static_cast<long>(n));
    // An earlier read saw the end and its bytes are now handed out; the port closes even if this
    // receive did not report the end again.
    if (n == 0 && lineGone_) {
        Gone();
        if (errorFlag)
            *errorFlag = kLineGone;
    }
    return static_cast<int32_t>(n);
}

bool CNetPort::WaitForBytes(int ms) {
    if (!IsPortOpen())
        return false;
    // Kept bytes have already left the socket, so waiting on it could time out with data at hand.
    if (!data_.empty())
        return true;
    return net::WaitReadable(socket_, ms);
}

}  // namespace velk
