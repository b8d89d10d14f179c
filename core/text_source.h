// Where the core takes its user-visible texts from: a row of the two-language
// text table in the language chosen at start. An interface, so that the core's
// tests can run with a table of their own.
#pragma once

#include "text_rows.h"

#include <QString>

namespace kv840 {

class TextSource {
public:
    virtual ~TextSource() = default;
    virtual QString text(int row) const = 0;
};

} // namespace kv840
