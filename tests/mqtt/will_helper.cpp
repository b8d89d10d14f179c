// A publishing process for the last-will test: connects to the broker on
// 127.0.0.1:PORT, publishes one device's state under PREFIX, says "ready" on
// standard output and waits to be killed.
#include "mqtt_publisher.h"
#include "publish_schedule.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace kv840::mqtt;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PORT PREFIX\n", argv[0]);
        return 2;
    }
    PublisherOptions options;
    options.host = "127.0.0.1";
    options.port = std::atoi(argv[1]);
    options.topicPrefix = argv[2];
    options.clientId = "kv840-will-helper-" + std::to_string(getpid());
    options.keepaliveSeconds = 5;
    Publisher publisher(options);
    DevicePublication publication(options.topicPrefix, "dev1", kv840::SystemClock::instance(),
                                  std::chrono::seconds(60));
    DeviceState state;
    state.linkUp = true;
    state.temperatures = {11, 12, 13, 14};
    state.deviceId = 2;
    state.firmware = 51;
    state.time = std::chrono::system_clock::now();
    publication.update(state);
    publisher.setConnectedHandler([&] {
        for (const Message& message : publication.republish()) {
            publisher.publish(message);
        }
        std::printf("ready\n");
        std::fflush(stdout);
    });
    if (!publisher.start()) {
        std::fprintf(stderr, "%s\n", publisher.lastError().c_str());
        return 1;
    }
    for (;;) {
        pause();
    }
}
