/*
 * Turns the command line into an Options value. parseOptions walks argv once and sorts each
 * argument into a line option (transports, --wire, --converter, --verbose), a device flag, or a
 * device option that takes a value. Device options are written into every DeviceOptions in the
 * current --at scope: the shared o.device and the per-address entries in o.at. Each o.at entry
 * starts as a copy of o.device taken at its first --at. The small parsers check the whole text and
 * its range, and they write their output only once everything is valid. After the loop,
 * parseOptions checks the combination of addresses and picks a default transport.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace kv840sim {
namespace {

// Succeeds only when the whole text is one decimal integer within [min, max]. from_chars takes a
// leading '-' but not '+' or spaces. "12x" fails because end stops at 'x', and "" fails with an
// error code. On failure, value is left untouched.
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
    // Empty fields are kept. When no comma is left, substr(start, npos - start) takes the rest of
    // the text. "9600,8,N" gives three fields and is rejected. "9600,,N,2" fails on the empty
    // field.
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
    // Parity is checked after the numbers, and the wire fields are assigned only after it passes,
    // so a bad string leaves o unchanged.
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
bool parseHold(std::string_view text, bool repeat, DeviceOptions& o) {
    // Only the first comma splits. "750,3" gives 750 ms and nth 3, but in "750,3,4" the tail "3,4"
    // fails parseNumber. repeat is true for --hold-back (every nth answer) and false for
    // --hold-one (only the nth).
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
bool parseFault(std::string_view text, DeviceOptions& o) {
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
    // Channels are stored from 0, so "2:short" is appended as (1, Short). Repeated --fault options
    // add entries instead of replacing earlier ones.
    o.faults.emplace_back(static_cast<int>(channel - 1), fault);
    return true;
}

// "27=2": register = value (signed values allowed).
bool parseRegister(std::string_view text, DeviceOptions& o) {
    const auto eq = text.find('=');
    long index = 0;
    long value = 0;
    // The value may be in either signed or unsigned 16-bit form. The cast stores -1 as 65535 and
    // -32768 as 32768.
    if (eq == std::string_view::npos || !parseNumber(text.substr(0, eq), 0, 86, index) ||
        !parseNumber(text.substr(eq + 1), -32768, 65535, value)) {
        return false;
    }
    o.registers.emplace_back(static_cast<uint16_t>(index), static_cast<uint16_t>(value));
    return true;
}

// "1,2,5", "1-8" or "1-4,9": device addresses 1..247, each once, in the
// order given.
bool parseAddresses(std::string_view text, std::vector<uint8_t>& addresses) {
    // Built in a local vector and moved into addresses only on success. Each comma item is split
    // at its first dash. The end of a range is parsed with first as its minimum, so "5-3" fails.
    // "1-4,3" fails as a duplicate, and "" or a trailing comma fails on the empty item.
    std::vector<uint8_t> result;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        const std::string_view item = text.substr(start, comma - start);
        const auto dash = item.find('-');
        long first = 0;
        long last = 0;
        if (!parseNumber(item.substr(0, dash), 1, 247, first)) {
            return false;
        }
        last = first;
        if (dash != std::string_view::npos &&
            (!parseNumber(item.substr(dash + 1), first, 247, last))) {
            return false;
        }
        for (long a = first; a <= last; ++a) {
            if (std::find(result.begin(), result.end(), a) != result.end()) {
                return false;
            }
            result.push_back(static_cast<uint8_t>(a));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    addresses = std::move(result);
    return true;
}

// The options of one device that take no value; false for any other option.
bool deviceFlag(std::string_view arg, DeviceOptions& o) {
    if (arg == "--frozen") {
        o.frozen = true;
    } else if (arg == "--distinct") {
        o.distinct = true;
    } else if (arg == "--silent") {
        o.silent = true;
    } else {
        return false;
    }
    return true;
}

// Calls deviceFlag on a throwaway DeviceOptions only to classify arg, so the list of flags is kept
// in a single place.
bool isDeviceFlag(std::string_view arg) {
    DeviceOptions scratch;
    return deviceFlag(arg, scratch);
}

// The options of one device that take a value; false for a bad value.
// `arg` is one of them (see takesValue).
bool deviceValue(std::string_view arg, std::string_view value, DeviceOptions& o) {
    // Every branch checks its value before writing. An arg that matches no branch returns true and
    // changes nothing. parseOptions only calls this for value-taking options that it does not
    // handle itself.
    long n = 0;
    if (arg == "--firmware") {
        if (!parseNumber(value, 0, 65535, n)) {
            return false;
        }
        o.firmware = static_cast<uint16_t>(n);
    } else if (arg == "--delay") {
        if (!parseNumber(value, 0, 600000, n)) {
            return false;
        }
        o.delay = std::chrono::milliseconds{n};
    } else if (arg == "--hold-back" || arg == "--hold-one") {
        return parseHold(value, arg == "--hold-back", o);
    } else if (arg == "--drop-every") {
        if (!parseNumber(value, 0, 1000000, n)) {
            return false;
        }
        o.dropEvery = static_cast<unsigned>(n);
    } else if (arg == "--close-every") {
        if (!parseNumber(value, 0, 1000000, n)) {
            return false;
        }
        o.closeEvery = static_cast<unsigned>(n);
    } else if (arg == "--corrupt-every") {
        if (!parseNumber(value, 0, 1000000, n)) {
            return false;
        }
        o.corruptEvery = static_cast<unsigned>(n);
    } else if (arg == "--answer-address") {
        // Unlike --address (1..247), this allows 0 and 248..255.
        if (!parseNumber(value, 0, 255, n)) {
            return false;
        }
        o.answerAddress = static_cast<uint8_t>(n);
    } else if (arg == "--split") {
        if (value == "byte") {
            o.split = SplitMode::ByteByByte;
        } else if (value == "halves") {
            o.split = SplitMode::Halves;
        } else {
            return false;
        }
    } else if (arg == "--exception") {
        // Code 0 is refused.
        if (!parseNumber(value, 1, 255, n)) {
            return false;
        }
        o.exception = static_cast<uint8_t>(n);
    } else if (arg == "--fault") {
        return parseFault(value, o);
    } else if (arg == "--set") {
        return parseRegister(value, o);
    } else if (arg == "--scenario") {
        const auto scenario = scenarioByName(value);
        if (!scenario) {
            return false;
        }
        o.scenario = *scenario;
    }
    return true;
}

// Lists the options that consume the next argument. An option that parseOptions or deviceValue
// handles but that is missing here is reported as unknown.
bool takesValue(std::string_view arg) {
    constexpr std::string_view kWithValue[] = {"--tcp",
                                               "--udp",
                                               "--pty",
                                               "--address",
                                               "--firmware",
                                               "--delay",
                                               "--drop-every",
                                               "--close-every",
                                               "--corrupt-every",
                                               "--answer-address",
                                               "--split",
                                               "--exception",
                                               "--wire",
                                               "--fault",
                                               "--set",
                                               "--hold-back",
                                               "--hold-one",
                                               "--devices",
                                               "--at"};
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

Several devices on one line (an RS-485 bus):
  --devices LIST         serve a device at each address of LIST, e.g. 1,2,5 or
                         1-8 or 1-4,9 (addresses 1..247; instead of --address).
                         Each has its own registers, thermal model and faults;
                         a request for any other address gets no answer.
                         The line serves one request at a time, so --wire paces
                         the whole bus as one serial line.
  --at LIST              the device and fault options that follow apply only to
                         the devices of LIST, until the next --at; "--at all"
                         returns to every device. Options before any --at apply
                         to every device, e.g.
                           --devices 1-8 --frozen --at 3 --silent --at 5,6
                           --drop-every 4
                         The transports, --converter, --wire and --verbose
                         concern the line and apply wherever they stand.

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
demand; on a bus, each device's); SIGUSR2 drops the current TCP connection.
)";
}

std::vector<uint8_t> Options::addresses() const {
    // Without --devices, there is one device at o.address.
    return devices.empty() ? std::vector<uint8_t>{address} : devices;
}

const DeviceOptions& Options::deviceOptions(uint8_t a) const {
    // Uses the override made by an --at naming this address, otherwise the shared options.
    const auto own = at.find(a);
    return own != at.end() ? own->second : device;
}

bool parseOptions(int argc, const char* const* argv, Options& o, std::string& error) {
    // Kept separately because o.address has a default value, so its value cannot show whether
    // --address was given.
    bool addressGiven = false;
    // The devices that options of one device apply to since the last --at;
    // none: every device.
    std::vector<uint8_t> scope;
    // With an empty scope, the targets are o.device and every o.at entry made so far. In
    // "--devices 1-8 --frozen --at 3 --silent --at all --delay 5", entry 3 copies frozen, gets
    // silent alone, and then gets the delay together with o.device. at() cannot throw, because
    // --at has already emplaced every scope address.
    const auto targets = [&] {
        std::vector<DeviceOptions*> result;
        if (scope.empty()) {
            result.push_back(&o.device);
            for (auto& [address, options] : o.at) {
                result.push_back(&options);
            }
        }
        for (uint8_t address : scope) {
            result.push_back(&o.at.at(address));
        }
        return result;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Consumes the next argv by advancing i, so the value is never read as an option. A
        // trailing "--tcp" gives "--tcp needs a value".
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
        // Flags are tested before the value is taken, and the value is taken even when it starts
        // with "--". In "--pty --verbose", "--verbose" becomes the path.
        std::string_view value;
        long n = 0;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--converter") {
            o.converter = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (isDeviceFlag(arg)) {
            for (DeviceOptions* target : targets()) {
                deviceFlag(arg, *target);
            }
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
            // A repeated --tcp or --udp replaces the earlier endpoint.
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
            addressGiven = true;
        } else if (arg == "--devices") {
            // A later --devices replaces the whole list.
            if (!parseAddresses(value, o.devices)) {
                return bad(value);
            }
        } else if (arg == "--at") {
            std::vector<uint8_t> addresses;
            // "all" leaves addresses empty, which returns the scope to every device. try_emplace
            // copies o.device as it is at this moment, and only at the first --at for an address.
            // A later --at 3 keeps entry 3 with its own changes. --at may come before --devices,
            // because membership is checked after the loop.
            if (value != "all" && !parseAddresses(value, addresses)) {
                return bad(value);
            }
            for (uint8_t address : addresses) {
                o.at.try_emplace(address, o.device);
            }
            scope = std::move(addresses);
        } else if (arg == "--wire") {
            if (!parseWire(value, o)) {
                return bad(value);
            }
        } else {
            // Stops at the first target whose value fails. All targets get the same value, so that
            // is the first target.
            for (DeviceOptions* target : targets()) {
                if (!deviceValue(arg, value, *target)) {
                    return bad(value);
                }
            }
        }
    }
    // Checked after the loop, so the order of --address and --devices does not matter.
    if (addressGiven && !o.devices.empty()) {
        error = "--address and --devices exclude each other";
        return false;
    }
    const std::vector<uint8_t> served = o.addresses();
    // Every --at address must be served: "--devices 1-4 --at 9" fails here.
    for (const auto& [address, options] : o.at) {
        if (std::find(served.begin(), served.end(), address) == served.end()) {
            error = "--at " + std::to_string(address) + ": no device at that address";
            return false;
        }
    }
    // TCP is the default only when no transport was given.
    if (!o.tcp && !o.udp && !o.pty) {
        o.tcp = Endpoint{"127.0.0.1", kDefaultTcpPort};
    }
    return true;
}

} // namespace kv840sim
