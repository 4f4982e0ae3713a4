// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

// Puts text on the desktop clipboard; throws ClipboardError when it did not
// take. (In the browser a refusal can come later, and is then reported by
// the writer itself.) Tests hand the map window a writer of their own.
using ClipboardWriter = std::function<void(const QString &)>;

class ClipboardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desktop clipboard: `text` as plain text, replacing everything it held.
void writeToSystemClipboard(const QString &text);
