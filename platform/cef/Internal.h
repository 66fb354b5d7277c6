#pragma once
// What the layer's parts share among themselves; not for callers.
#include "platform/cef/Cef.h"

#include <string>

namespace platform::cef::detail {

// The name of the script message handler that carries the query functions' messages.
inline constexpr const char* kRouterHandler = "yorevaRouter";
// The object by which answers reach a page's query functions.
inline constexpr const char* kRouterAnswer = "__yorevaRouter";
// The names of the query functions' messages.
inline constexpr const char* kQueryMessage = "yoreva.query";
inline constexpr const char* kCancelMessage = "yoreva.cancel";

// A JavaScript string literal of UTF-8 text (also safe inside an HTML script element).
std::string js_string(const std::string& utf8);

// Appends a line to the runtime's log file (and the standard error stream).
void log_line(const std::string& line);

// The script every frame runs first; empty when the subprocess could not run.
const std::string& renderer_script();

// Registers the internal scheme with the web engine, once per process (GUI thread).
void register_internal_scheme(const std::string& scheme);

// Cancels every URL request still under way and waits for their threads: once the runtime has
// stopped, none of them goes on touching the HTTP layer (or the process's statics at exit).
void stop_url_requests();

}  // namespace platform::cef::detail

#include "platform/cef/CefBrowser.h"

namespace platform::cef::detail {
// The frame of a browser that a query came from: its page-given token, and whether it is the
// main frame. Scripts run through it run in the main frame.
CefRefPtr<CefFrame> make_frame(CefRefPtr<CefBrowser> browser, const std::string& token, bool main);
}  // namespace platform::cef::detail
