#pragma once

// The client side of telnet with the COM-PORT-OPTION (RFC 854, RFC 2217),
// without I/O: bytes from the server go in, the data bytes and the answers to
// send come out. The network port drives it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace velk::telnet {

inline constexpr uint8_t kIac = 255;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kSb = 250;
inline constexpr uint8_t kSe = 240;

inline constexpr uint8_t kOptBinary = 0;
inline constexpr uint8_t kOptEcho = 1;
inline constexpr uint8_t kOptSuppressGoAhead = 3;
inline constexpr uint8_t kOptComPort = 44;

// COM-PORT-OPTION commands, client to server; the server answers with 100 more.
inline constexpr uint8_t kSetBaudRate = 1;
inline constexpr uint8_t kSetDataSize = 2;
inline constexpr uint8_t kSetParity = 3;
inline constexpr uint8_t kSetStopSize = 4;
inline constexpr uint8_t kSetControl = 5;
inline constexpr uint8_t kPurgeData = 12;
inline constexpr uint8_t kServerOffset = 100;

inline constexpr uint8_t kParityNone = 1;
inline constexpr uint8_t kStopOne = 1;
inline constexpr uint8_t kControlNoFlow = 1;
inline constexpr uint8_t kControlDtrOn = 8;
inline constexpr uint8_t kControlRtsOn = 11;
inline constexpr uint8_t kPurgeBoth = 3;

// Data bytes as they go on the wire: IAC doubled.
void EscapeData(const uint8_t* data, size_t n, std::vector<uint8_t>& out);

// One COM-PORT-OPTION command as a subnegotiation, its value IAC-doubled.
std::vector<uint8_t> ComPortCommand(uint8_t command, const std::vector<uint8_t>& value);

// The commands that set the loader port's line (baud 8N1, no flow control,
// DTR and RTS on) and purge both directions.
std::vector<uint8_t> LineSettings(uint32_t baud);

class ClientSession {
  public:
    enum class ComPort { Pending, Accepted, Refused };

    // What the client offers first: WILL COM-PORT-OPTION, binary both ways.
    std::vector<uint8_t> Start();

    // Takes bytes from the server: data bytes are appended to data, answers to
    // its option requests to replies (to be sent as they are).
    void Receive(const uint8_t* bytes, size_t n, std::vector<uint8_t>& data,
                 std::vector<uint8_t>& replies);

    ComPort ComPortState() const { return comPort_; }
    // The last value the server gave in answer to a COM-PORT-OPTION command
    // (SET-BAUDRATE: 4 bytes, most significant first).
    std::optional<std::vector<uint8_t>> Answer(uint8_t command) const;
    // How many answers to the command have come.
    int AnswerCount(uint8_t command) const;

  private:
    enum class State { Data, Iac, Command, Sub, SubIac };
    void Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& replies);
    void Subnegotiation();

    State state_ = State::Data;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sub_;
    std::array<bool, 256> us_{};        // options we do
    std::array<bool, 256> him_{};       // options the server does
    std::array<bool, 256> askedUs_{};   // we sent WILL, no answer yet
    std::array<bool, 256> askedHim_{};  // we sent DO, no answer yet
    ComPort comPort_ = ComPort::Pending;
    std::map<uint8_t, std::vector<uint8_t>> answers_;
    std::map<uint8_t, int> answerCounts_;
};

}  // namespace velk::telnet
