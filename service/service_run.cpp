/*
 * Runs the service in the foreground: blocks the three service signals, opens a signalfd for them,
 * starts the plant from the given configuration, then waits on the signalfd in a loop. SIGHUP
 * reloads the file through reload(), which replaces the configuration only when no fault was
 * found, and then hands the fresh one to plant.apply. SIGTERM, SIGINT or a failed read ends the
 * loop, and the plant is stopped before the descriptor is closed. The report lambda is also given
 * to the plant, and its mutex keeps each line whole when several threads report.
 */
#include "service_run.h"

#include "language.h"
#include "language_texts.h"
#include "mqtt_options.h"
#include "plant.h"
#include "service_cli.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <sys/signalfd.h>
#include <unistd.h>

namespace kv840::service {

namespace {

sigset_t serviceSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// Reads the file again and checks it as at start; every fault is reported.
bool reload(const std::string& path, const ConfigDefaults& defaults, ServiceConfig& config,
            const std::function<void(const std::string&)>& report) {
    ConfigResult result = loadServiceConfig(path, defaults);
    if (result.errors.empty()) {
        // Referenced files are checked only after a clean parse, so the faults reported are either
        // all parse faults or all file faults.
        result.errors = checkReferencedFiles(result.config, path);
    }
    for (const ConfigError& fault : result.errors) {
        report(formatError(fault));
    }
    if (!result.errors.empty()) {
        return false;
    }
    config = std::move(result.config);
    return true;
}

} // namespace

bool blockServiceSignals() {
    // A broker or converter that drops its connection must not end the
    // process through a write to the dead socket.
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = serviceSignals();
    return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

int runPlant(const std::string& configPath, const ConfigDefaults& defaults,
             const ServiceConfig& config, std::ostream& err) {
    std::mutex errMutex;
    const auto report = [&](const std::string& text) {
        const std::lock_guard lock(errMutex);
        err << "kv840d: " << text << std::endl;
    };
    // Before the plant starts a thread: every thread inherits the blocked mask.
    const sigset_t set = serviceSignals();
    // blockServiceSignals() also ignores SIGPIPE; signalfd is called only once the mask is set,
    // because a signal left unblocked would still take its default action.
    const int signalFd = blockServiceSignals() ? signalfd(-1, &set, SFD_CLOEXEC) : -1;
    if (signalFd < 0) {
        report("signals cannot be taken (signalfd failed)");
        return kExitFailure;
    }

    CLanguage language;
    language.chooseLanguage(kLanguageEnglish);
    const LanguageTexts texts(language);
    Plant plant(texts, report, localHostName());
    std::string error;
    if (!plant.apply(config, error)) {
        report(error);
        ::close(signalFd);
        return kExitFailure;
    }
    report("running: " + std::to_string(config.links.size()) + " links, " +
           std::to_string(config.devices.size()) + " devices, MQTT " +
           (config.mqtt.enabled ? "on" : "off"));

    int exitCode = kExitOk;
    for (;;) {
        signalfd_siginfo info{};
        const ssize_t got = ::read(signalFd, &info, sizeof info);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A short read or any error other than EINTR means no more signals can arrive, so the
        // service stops with exit code 1.
        if (got != static_cast<ssize_t>(sizeof info)) {
            report("signals cannot be read any more; stopping");
            exitCode = kExitFailure;
            break;
        }
        if (info.ssi_signo == SIGHUP) {
            ServiceConfig fresh;
            if (!reload(configPath, defaults, fresh, report)) {
                report("configuration not reloaded: the running one is kept");
            } else if (!plant.apply(fresh, error)) {
                report(error + "; the running configuration is kept");
            } else {
                report("configuration reloaded");
            }
            continue;
        }
        // Only SIGTERM, SIGINT and SIGHUP are in the set, so any signal that reaches this line is
        // one of the first two.
        report(info.ssi_signo == SIGTERM ? "SIGTERM: stopping" : "SIGINT: stopping");
        break;
    }
    plant.stop();
    ::close(signalFd);
    report("stopped");
    return exitCode;
}

} // namespace kv840::service
