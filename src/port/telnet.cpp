#include "port/telnet.h"

namespace velk::telnet {

namespace {

// The options we take: binary (no CR NUL games with the link's bytes),
// suppress-go-ahead, and on our side the COM-PORT-OPTION. Echo stays off:
// the PLC's replies must not carry our requests.
bool WeDo(uint8_t option) {
    return option == kOptBinary || option == kOptSuppressGoAhead || option == kOptComPort;
}
bool ServerMayDo(uint8_t option) {
    return option == kOptBinary || option == kOptSuppressGoAhead;
}

void Put(std::vector<uint8_t>& out, uint8_t verb, uint8_t option) {
    // One byte at a time: GCC 12 at -O3 takes an insert of the three into an
    // empty vector for an overflow (stringop-overflow) that is not there.
    out.push_back(kIac);
    out.push_back(verb);
    out.push_back(option);
}

}  // namespace

void EscapeData(const uint8_t* data, size_t n, std::vector<uint8_t>& out) {
    out.reserve(out.size() + n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(data[i]);
        if (data[i] == kIac)
            out.push_back(kIac);
    }
}

std::vector<uint8_t> ComPortCommand(uint8_t command, const std::vector<uint8_t>& value) {
    std::vector<uint8_t> out{kIac, kSb, kOptComPort, command};
    EscapeData(value.data(), value.size(), out);
    out.insert(out.end(), {kIac, kSe});
    return out;
}

std::vector<uint8_t> LineSettings(uint32_t baud) {
    std::vector<uint8_t> out;
    auto add = [&out](uint8_t command, const std::vector<uint8_t>& value) {
        const std::vector<uint8_t> c = ComPortCommand(command, value);
        out.insert(out.end(), c.begin(), c.end());
    };
    add(kSetBaudRate, {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
                       static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud)});
    add(kSetDataSize, {8});
    add(kSetParity, {kParityNone});
    add(kSetStopSize, {kStopOne});
    add(kSetControl, {kControlNoFlow});
    add(kSetControl, {kControlDtrOn});
    add(kSetControl, {kControlRtsOn});
    add(kPurgeData, {kPurgeBoth});
    return out;
}

std::vector<uint8_t> ClientSession::Start() {
    std::vector<uint8_t> out;
    for (uint8_t option : {kOptComPort, kOptBinary}) {
        askedUs_[option] = true;
        Put(out, kWill, option);
    }
    askedHim_[kOptBinary] = true;
    Put(out, kDo, kOptBinary);
    return out;
}

void ClientSession::Receive(const uint8_t* bytes, size_t n, std::vector<uint8_t>& data,
                            std::vector<uint8_t>& replies) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        switch (state_) {
            case State::Data:
                if (b == kIac)
                    state_ = State::Iac;
                else
                    data.push_back(b);
                break;
            case State::Iac:
                if (b == kIac) {
                    data.push_back(kIac);
                    state_ = State::Data;
                } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
                    verb_ = b;
                    state_ = State::Command;
                } else if (b == kSb) {
                    sub_.clear();
                    state_ = State::Sub;
                } else {
                    state_ = State::Data;  // NOP, GA, AYT...: nothing for the link
                }
                break;
            case State::Command:
                Negotiate(verb_, b, replies);
                state_ = State::Data;
                break;
            case State::Sub:
                if (b == kIac)
                    state_ = State::SubIac;
                else
                    sub_.push_back(b);
                break;
            case State::SubIac:
                if (b == kIac) {
                    sub_.push_back(kIac);
                    state_ = State::Sub;
                } else if (b == kSe) {
                    Subnegotiation();
                    state_ = State::Data;
                } else {
                    // IAC and anything but SE or IAC inside a subnegotiation:
                    // the subnegotiation is broken off, the command taken.
                    sub_.clear();
                    state_ = State::Iac;
                    --i;
                }
                break;
        }
    }
}

// Answers in the manner of RFC 1143: a request for the state an option is
// already in gets no answer, so two ends never loop.
void ClientSession::Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& replies) {
    switch (verb) {
        case kDo:
            if (option == kOptComPort)
                comPort_ = ComPort::Accepted;
            if (WeDo(option)) {
                if (!us_[option] && !askedUs_[option])
                    Put(replies, kWill, option);
                us_[option] = true;
            } else {
                Put(replies, kWont, option);
            }
            askedUs_[option] = false;
            break;
        case kDont:
            if (option == kOptComPort)
                comPort_ = ComPort::Refused;
            if (us_[option] && !askedUs_[option])
                Put(replies, kWont, option);
            us_[option] = false;
            askedUs_[option] = false;
            break;
        case kWill:
            if (ServerMayDo(option)) {
                if (!him_[option] && !askedHim_[option])
                    Put(replies, kDo, option);
                him_[option] = true;
            } else {
                Put(replies, kDont, option);
            }
            askedHim_[option] = false;
            break;
        case kWont:
            if (him_[option] && !askedHim_[option])
                Put(replies, kDont, option);
            him_[option] = false;
            askedHim_[option] = false;
            break;
        default:
            break;
    }
}

void ClientSession::Subnegotiation() {
    if (sub_.size() < 2 || sub_[0] != kOptComPort || sub_[1] <= kServerOffset)
        return;  // another option's, or a client command sent back: nothing for us
    const uint8_t command = static_cast<uint8_t>(sub_[1] - kServerOffset);
    answers_[command] = std::vector<uint8_t>(sub_.begin() + 2, sub_.end());
    ++answerCounts_[command];
}

std::optional<std::vector<uint8_t>> ClientSession::Answer(uint8_t command) const {
    auto it = answers_.find(command);
    if (it == answers_.end())
        return std::nullopt;
    return it->second;
}

int ClientSession::AnswerCount(uint8_t command) const {
    auto it = answerCounts_.find(command);
    return it == answerCounts_.end() ? 0 : it->second;
}

}  // namespace velk::telnet
