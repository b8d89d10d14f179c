#include "options.h"

#include <charconv>
#include <string_view>

namespace kv840sim {
namespace {

bool parseNumber(std::string_view text, long min, long max, long& value) {
    long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) {
        return false;
    }
    value = v;
    return true;
}

bool parseEndpoint(std::string_view text, Endpoint& endpoint) {
    const auto colon = text.rfind(':');
    long port = 0;
    if (colon == std::string_view::npos || colon == 0 ||
        !parseNumber(text.substr(colon + 1), 0, 65535, port)) {
        return false;
    }
    endpoint.host = std::string(text.substr(0, colon));
    endpoint.port = static_cast<uint16_t>(port);
    return true;
}

// "9600,8,N,2": baud, data bits 5..8, parity N/E/O, stop bits 1..2.
bool parseWire(std::string_view text, Options& o) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    long baud = 0;
    long bits = 0;
    long stop = 0;
    if (fields.size() != 4 || !parseNumber(fields[0], 1, 4000000, baud) ||
        !parseNumber(fields[1], 5, 8, bits) || fields[2].size() != 1 ||
        !parseNumber(fields[3], 1, 2, stop)) {
        return false;
    }
    switch (fields[2][0]) {
    case 'N':
    case 'n':
        o.wireParity = Parity::None;
        break;
    case 'E':
    case 'e':
        o.wireParity = Parity::Even;
        break;
    case 'O':
    case 'o':
        o.wireParity = Parity::Odd;
        break;
    default:
        return false;
    }
    o.wireBaud = static_cast<unsigned>(baud);
    o.wireDataBits = static_cast<unsigned>(bits);
    o.wireStopBits = static_cast<unsigned>(stop);
    return true;
}

// "750,3": hold back by 750 ms, the 3rd answer (or every 3rd).
bool parseHold(std::string_view text, bool repeat, Options& o) {
    const auto comma = text.find(',');
    long ms = 0;
    long nth = 0;
    if (comma == std::string_view::npos || !parseNumber(text.substr(0, comma), 1, 600000, ms) ||
        !parseNumber(text.substr(comma + 1), 1, 1000000, nth)) {
        return false;
    }
    o.hold = std::chrono::milliseconds{ms};
    o.holdNth = static_cast<unsigned>(nth);
    o.holdRepeat = repeat;
    return true;
}

// "2:short" or "4:break", channels counted from 1 as on the device.
bool parseFault(std::string_view text, Options& o) {
    const auto colon = text.find(':');
    long channel = 0;
    if (colon == std::string_view::npos || !parseNumber(text.substr(0, colon), 1, 4, channel)) {
        return false;
    }
    const std::string_view kind = text.substr(colon + 1);
    SensorFault fault = SensorFault::None;
    if (kind == "short") {
        fault = SensorFault::Short;
    } else if (kind == "break") {
        fault = SensorFault::Break;
    } else if (kind != "none") {
        return false;
    }
    o.faults.emplace_back(static_cast<int>(channel - 1), fault);
    return true;
}

// "27=2": register = value (signed values allowed).
bool parseRegister(std::string_view text, Options& o) {
    const auto eq = text.find('=');
    long index = 0;
    long value = 0;
    if (eq == std::string_view::npos || !parseNumber(text.substr(0, eq), 0, 86, index) ||
        !parseNumber(text.substr(eq + 1), -32768, 65535, value)) {
        return false;
    }
    o.registers.emplace_back(static_cast<uint16_t>(index), static_cast<uint16_t>(value));
    return true;
}

bool takesValue(std::string_view arg) {
    constexpr std::string_view kWithValue[] = {
        "--tcp",       "--udp",        "--pty",         "--address",       "--firmware",
        "--delay",     "--drop-every", "--close-every", "--corrupt-every", "--answer-address",
        "--split",     "--exception",  "--wire",        "--fault",         "--set",
        "--hold-back", "--hold-one"};
    for (std::string_view option : kWithValue) {
        if (arg == option) {
            return true;
        }
    }
    return arg == "--scenario";
}

} // namespace

std::string usage() {
    return R"(Usage: kv840-sim [options]
Simulates a KV-840 four-channel temperature relay as a Modbus RTU slave
(functions 03 and 06, raw RTU frames with CRC on every transport).

Transports (any combination; none given = --tcp 127.0.0.1:1502):
  --tcp HOST:PORT        listen for TCP; one client at a time, a new one replaces it
  --udp HOST:PORT        answer UDP datagrams to their sender
  --pty PATH             open a pseudo-terminal and symlink PATH to its slave side,
                         so that the panel can open PATH as a serial port
  HOST is a dotted IPv4 address; PORT 0 picks a free port.
  --converter            answer on TCP and UDP as a device behind a transparent
                         RS-485 to Ethernet converter: requests queue for the
                         device, which answers them in order, and each answer
                         goes to the TCP client connected when it is sent (or the
                         latest UDP sender), so an answer held back past a
                         reconnect reaches the new connection

Device:
  --address N            Modbus address, 1..247 (default 1)
  --firmware N           firmware version in registers 1 and 26 (default 55)
  --set REG=VALUE        set a register at start, e.g. --set 27=2 for remote
                         load control (no range check; may be repeated). The
                         running model rewrites registers 2..7, and 8..11 unless
                         27 is 2; use --frozen to keep such values.
  --fault CH:KIND        sensor fault on channel CH (1..4): short (reads -999),
                         break (reads 999) or none; may be repeated
  --frozen               do not run the thermal model (registers keep their values)
  --scenario NAME        starting parameters: factory (default; four identical
                         on/off heaters at 30) or plant (an oven heating up to 150
                         under PID, a tank cycling at 45, a freezer at -18, channel
                         4 off; every ten minutes the freezer's sensor breaks for a
                         minute, the tank's setpoint is exceeded for half a minute
                         and its sensor shorts for half a minute). --set values are
                         applied after it.
  --distinct             freeze the model and give every register from 2 on a value
                         of its own, 1000 + its number, so that an answer paired
                         with the wrong request shows at once

Fault injection:
  --delay MS             answer MS milliseconds late
  --hold-back MS,N       hold back every N-th answer by MS milliseconds; the
                         requests behind it wait, as on a device that answers
                         in order
  --hold-one MS,N        hold back only the N-th answer by MS milliseconds
  --drop-every N         give no answer to every N-th request
  --corrupt-every N      corrupt the CRC of every N-th answer
  --answer-address N     answer as device N (0..255)
  --split byte|halves    send answers one byte per write/datagram, or in two pieces
  --exception CODE       answer every request with exception CODE (1..255)
  --silent               never answer
  --close-every N        drop the TCP connection after every N-th request
  --wire BAUD,BITS,PARITY,STOP
                         delay each answer by the time the request, the 3.5
                         character end-of-frame silence and the answer take on a
                         serial line, e.g. 9600,8,N,2 (PARITY N, E or O). The
                         request counts because over TCP, UDP or a pty it costs
                         nothing, while a real master waits for it too.

Other:
  --verbose              log every request and answer to stderr
  --help                 show this text and exit
  --version              show the version and exit

Prints one line per transport where it listens, e.g. "kv840-sim: TCP 127.0.0.1:1502".
Signals: SIGINT/SIGTERM stop it; SIGUSR1 toggles silence (link loss on
demand); SIGUSR2 drops the current TCP connection.
)";
}

bool parseOptions(int argc, const char* const* argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto needValue = [&](std::string_view& value) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        const auto bad = [&](std::string_view value) {
            error = "bad value for " + std::string(arg) + ": " + std::string(value);
            return false;
        };
        std::string_view value;
        long n = 0;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--frozen") {
            o.frozen = true;
        } else if (arg == "--distinct") {
            o.distinct = true;
        } else if (arg == "--converter") {
            o.converter = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "--silent") {
            o.silent = true;
        } else if (!takesValue(arg)) {
            error = "unknown option: " + std::string(arg);
            return false;
        } else if (!needValue(value)) {
            return false;
        } else if (arg == "--tcp") {
            Endpoint e;
            if (!parseEndpoint(value, e)) {
                return bad(value);
            }
            o.tcp = e;
        } else if (arg == "--udp") {
            Endpoint e;
            if (!parseEndpoint(value, e)) {
                return bad(value);
            }
            o.udp = e;
        } else if (arg == "--pty") {
            if (value.empty()) {
                return bad(value);
            }
            o.pty = std::string(value);
        } else if (arg == "--address") {
            if (!parseNumber(value, 1, 247, n)) {
                return bad(value);
            }
            o.address = static_cast<uint8_t>(n);
        } else if (arg == "--firmware") {
            if (!parseNumber(value, 0, 65535, n)) {
                return bad(value);
            }
            o.firmware = static_cast<uint16_t>(n);
        } else if (arg == "--delay") {
            if (!parseNumber(value, 0, 600000, n)) {
                return bad(value);
            }
            o.delay = std::chrono::milliseconds{n};
        } else if (arg == "--hold-back" || arg == "--hold-one") {
            if (!parseHold(value, arg == "--hold-back", o)) {
                return bad(value);
            }
        } else if (arg == "--drop-every") {
            if (!parseNumber(value, 0, 1000000, n)) {
                return bad(value);
            }
            o.dropEvery = static_cast<unsigned>(n);
        } else if (arg == "--close-every") {
            if (!parseNumber(value, 0, 1000000, n)) {
                return bad(value);
            }
            o.closeEvery = static_cast<unsigned>(n);
        } else if (arg == "--corrupt-every") {
            if (!parseNumber(value, 0, 1000000, n)) {
                return bad(value);
            }
            o.corruptEvery = static_cast<unsigned>(n);
        } else if (arg == "--answer-address") {
            if (!parseNumber(value, 0, 255, n)) {
                return bad(value);
            }
            o.answerAddress = static_cast<uint8_t>(n);
        } else if (arg == "--split") {
            if (value == "byte") {
                o.split = SplitMode::ByteByByte;
            } else if (value == "halves") {
                o.split = SplitMode::Halves;
            } else {
                return bad(value);
            }
        } else if (arg == "--exception") {
            if (!parseNumber(value, 1, 255, n)) {
                return bad(value);
            }
            o.exception = static_cast<uint8_t>(n);
        } else if (arg == "--wire") {
            if (!parseWire(value, o)) {
                return bad(value);
            }
        } else if (arg == "--fault") {
            if (!parseFault(value, o)) {
                return bad(value);
            }
        } else if (arg == "--set") {
            if (!parseRegister(value, o)) {
                return bad(value);
            }
        } else if (arg == "--scenario") {
            const auto scenario = scenarioByName(value);
            if (!scenario) {
                return bad(value);
            }
            o.scenario = *scenario;
        }
    }
    if (!o.tcp && !o.udp && !o.pty) {
        o.tcp = Endpoint{"127.0.0.1", kDefaultTcpPort};
    }
    return true;
}

} // namespace kv840sim
