/*
 * Turns load-command topics and payloads into requests, and renders the results sent back.
 * parseLoadCommand strips the prefix and splits the rest of the topic into levels. It then checks
 * the device through the caller's knownDevice callback, then the channel, then reads the payload
 * as on, off or a whole number. Every failed check after the topic shape yields a Refused result
 * plus a result topic built from the same levels, so the caller can answer without executing
 * anything. loadResultJson and loadResultLine render a request together with the executor's
 * LoadCommandResult, for the broker and for the log.
 */
#include "load_command.h"

#include "device_map.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

namespace kv840::mqtt {

namespace {

// The fixed levels of command and result topics, shared by the filter, the per-channel topic and
// the parser so all three agree.
constexpr char kLoadLevel[] = "load";
constexpr char kSetLevel[] = "set";
constexpr char kResultLevel[] = "result";

// Splits at every '/', keeping empty levels: "a//b" gives three levels and "a/" gives "a" and "".
// On the last pass find returns npos, and substr with a count of npos - start takes the rest of
// the string.
std::vector<std::string> splitLevels(const std::string& text) {
    std::vector<std::string> levels;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = text.find('/', start);
        levels.push_back(text.substr(start, slash - start));
        if (slash == std::string::npos) {
            return levels;
        }
        start = slash + 1;
    }
}

// Drops leading and trailing whitespace and lowercases, so " ON\n" reads as "on". For empty or
// all-blank text the forward search ends at or past the reverse one's base, and an empty string is
// returned.
std::string trimmedLower(const std::string& text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    std::string out = first < last ? std::string(first, last) : std::string();
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// A whole decimal number with an optional sign; beyond the 32-bit range it
// saturates, so that the executor refuses it like any other number too big.
std::optional<int32_t> wholeNumber(const std::string& text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // A lone sign, or an empty text, is no number.
    if (at == text.size()) {
        return std::nullopt;
    }
    // kLimit is one past INT32_MAX. Clamping to it keeps the 64-bit product from growing and still
    // lets a negated value reach exactly INT32_MIN.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return std::nullopt;
        }
        // Example: "99999999999" clamps to 2147483648 after its tenth digit and stays there.
        magnitude = std::min(magnitude * 10 + (text[at] - '0'), kLimit);
    }
    if (negative) {
        return static_cast<int32_t>(-magnitude);
    }
    // Positive numbers stop one lower, at INT32_MAX, since 2147483648 does not fit in int32_t.
    return static_cast<int32_t>(std::min(magnitude, kLimit - 1));
}

// Accepts one or two plain digits only, so signs, blanks and "007" are refused before stoi sees
// them, while "02" reads as 2. The number must then lie in 1..device::kChannelCount.
std::optional<int> channelNumber(const std::string& level) {
    if (level.empty() || level.size() > 2 ||
        !std::all_of(level.begin(), level.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int channel = std::stoi(level);
    if (channel < 1 || channel > device::kChannelCount) {
        return std::nullopt;
    }
    return channel;
}

// A Refused result carrying no register or value, so the reply JSON shows only the reason.
LoadCommandResult refusal(std::string reason) {
    LoadCommandResult result;
    result.outcome = LoadOutcome::Refused;
    result.reason = std::move(reason);
    return result;
}

// An out-of-range enum value falls past the switch and is named "failed".
const char* outcomeName(LoadOutcome outcome) {
    switch (outcome) {
    case LoadOutcome::Written:
        return "written";
    case LoadOutcome::Refused:
        return "refused";
    case LoadOutcome::Failed:
        return "failed";
    }
    return "failed";
}

} // namespace

// Example: prefix "hall" gives "hall/+/load/+/set", where each '+' matches exactly one level: the
// device, then the channel.
std::string loadCommandFilter(const std::string& prefix) {
    return prefix + "/+/" + kLoadLevel + "/+/" + kSetLevel;
}

std::string loadCommandTopic(const std::string& prefix, const std::string& device, int channel) {
    return prefix + "/" + device + "/" + kLoadLevel + "/" + std::to_string(channel) + "/" +
           kSetLevel;
}

ParsedLoadCommand parseLoadCommand(const std::string& prefix, const std::string& topic,
                                   const std::string& payload,
                                   const std::function<bool(const std::string&)>& knownDevice) {
    // The payload is stored before any check, so every reply and log line can quote it.
    ParsedLoadCommand parsed;
    parsed.request.payload = payload;
    const std::string head = prefix + "/";
    // A topic outside the prefix returns with resultTopic empty, which means nothing is answered.
    if (topic.compare(0, head.size(), head) != 0) {
        return parsed;
    }
    // Example: "hall/oven/load/2/set" under prefix "hall" gives the levels oven, load, 2, set.
    const std::vector<std::string> levels = splitLevels(topic.substr(head.size()));
    if (levels.size() != 4 || levels[1] != kLoadLevel || levels[3] != kSetLevel ||
        levels[0].empty()) {
        return parsed;
    }
    parsed.request.device = levels[0];
    // Built from the raw channel level before that level is checked, so a refusal for channel "9"
    // still goes to .../load/9/result.
    parsed.resultTopic = head + levels[0] + "/" + kLoadLevel + "/" + levels[2] + "/" + kResultLevel;

    // An unknown device is refused with channel still 0, which the JSON writes as null and the log
    // line as "?".
    if (!knownDevice(levels[0])) {
        parsed.refused = refusal("no device " + levels[0]);
        return parsed;
    }
    const std::optional<int> channel = channelNumber(levels[2]);
    if (!channel) {
        parsed.refused = refusal("no channel " + levels[2] + " (1.." +
                                 std::to_string(device::kChannelCount) + ")");
        return parsed;
    }
    parsed.request.channel = *channel;

    // The number is read from the trimmed, lowercased word, so " -5 " reaches the executor as
    // Power -5; the executor judges the range.
    const std::string word = trimmedLower(payload);
    if (word == "on") {
        parsed.request.action = LoadAction::On;
        parsed.request.value = 1;
    } else if (word == "off") {
        parsed.request.action = LoadAction::Off;
        parsed.request.value = 0;
    } else if (const std::optional<int32_t> number = wholeNumber(word)) {
        parsed.request.action = LoadAction::Power;
        parsed.request.value = *number;
    } else {
        parsed.refused = refusal("not on, off or a whole number");
    }
    return parsed;
}

std::string loadResultJson(const LoadCommandRequest& request, const LoadCommandResult& result,
                           std::chrono::system_clock::time_point time) {
    // Keys come in a fixed order. Register and value appear only when the executor set them, and
    // reason whenever the outcome is not Written, even if it is empty.
    std::string out = "{\"time\":" + jsonString(isoTimeUtc(time));
    out += ",\"device\":" + jsonString(request.device);
    out += ",\"channel\":" + (request.channel > 0 ? std::to_string(request.channel) : "null");
    out += ",\"command\":" + jsonString(request.payload);
    out += ",\"result\":" + jsonString(outcomeName(result.outcome));
    if (result.reg) {
        out += ",\"register\":" + std::to_string(*result.reg);
    }
    if (result.value) {
        out += ",\"value\":" + std::to_string(*result.value);
    }
    if (result.outcome != LoadOutcome::Written) {
        out += ",\"reason\":" + jsonString(result.reason);
    }
    out += '}';
    return out;
}

std::string loadResultLine(const LoadCommandRequest& request, const LoadCommandResult& result) {
    // Example: device oven, channel 2, payload "55" written to register 9 gives: load command
    // oven/2 "55": written, register 9 = 55.
    std::string line = "load command " + request.device + "/" +
                       (request.channel > 0 ? std::to_string(request.channel) : "?") + " " +
                       jsonString(request.payload) + ": " + outcomeName(result.outcome);
    if (result.reg && result.value) {
        line += ", register " + std::to_string(*result.reg) + " = " + std::to_string(*result.value);
    }
    // Unlike the JSON, an empty reason is left out here.
    if (result.outcome != LoadOutcome::Written && !result.reason.empty()) {
        line += " (" + result.reason + ")";
    }
    return line;
}

} // namespace kv840::mqtt
