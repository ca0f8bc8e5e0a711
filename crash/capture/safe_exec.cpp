/*
 * Runs start-up and shut-down steps so that any exception they throw is either reported through a
 * process-wide handler or turned into one Exception that carries the step's name and message. The
 * handler is held in an atomic, so it can be swapped from any thread.
 */
#include "crash/capture/safe_exec.h"

#include <atomic>
#include <exception>

#include "rt/exception.h"
#include "rt/strings.h"

namespace {
std::atomic<TSafeExecErrorHandler> errorHandler{nullptr};

std::string CriticalErrorText(std::string_view name, std::string_view message) {
    std::string text = "Critical error at: \"";
    text += name;
    text += "\"\r\nError: \"";
    text += message;
    text += "\".";
    return text;
}
}  // namespace

// exchange swaps atomically, so each of two racing callers gets back exactly the handler it
// replaced.
TSafeExecErrorHandler SetSafeExecErrorHandler(TSafeExecErrorHandler handler) { return errorHandler.exchange(handler); }

TSafeExecErrorHandler GetSafeExecErrorHandler() { return errorHandler.load(); }

std::string FormatCodeAddress(std::uintptr_t address) { return IntToHex(address, 8); }

bool SafeExec(void (*step)(), std::string_view name) {
    std::string message;
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "General internal error.";
    }
    // The handler's text names the step and its code address; the failure's own message goes only
    // into the raised Exception.
    if (TSafeExecErrorHandler handler = errorHandler.load()) {
        std::string text(name);
        text += " (Address: ";
        text += FormatCodeAddress(reinterpret_cast<std::uintptr_t>(step));
        text += ')';
        try {
            handler(text);
        } catch (...) {
            // The step is abandoned either way; the reporter's trouble stays
            // out of the application.
        }
        return false;
    }
    throw Exception(CriticalErrorText(name, message));
}
