// Message boxes answered by the load management tests: each one is recorded,
// and a test may act while one is "up".
#pragma once

#include "connection_observer.h"

#include <functional>
#include <vector>

namespace kv840::test {

class MessageLog final : public UserMessages {
public:
    struct Entry {
        QString text;
        QString caption;
        MessageIcon icon;
    };

    void showMessage(const QString& text, const QString& caption, MessageIcon icon) override {
        entries.push_back({text, caption, icon});
        if (whileShown) {
            whileShown();
        }
    }
    bool askYesNo(const QString& text, const QString& caption, MessageIcon icon, bool) override {
        entries.push_back({text, caption, icon});
        return false;
    }

    std::vector<Entry> entries;
    std::function<void()> whileShown;
};

} // namespace kv840::test
