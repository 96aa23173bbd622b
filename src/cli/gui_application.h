#pragma once
// Laying text out as PDF needs a GUI application object (fonts); without a
// display the offscreen platform serves.
#include <iosfwd>
#include <memory>

class QGuiApplication;

namespace cli {

// Makes a GUI application object into owned when there is none yet. False,
// with "coriva-cli COMMAND: ..." printed to err, when another kind of
// application object is running.
bool EnsureGuiApplication(const char* command, std::ostream& err, std::unique_ptr<QGuiApplication>& owned);

} // namespace cli
