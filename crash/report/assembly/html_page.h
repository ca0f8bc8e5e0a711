#pragma once
// A report as a web page, for web programs and for sending.
#include <cstdint>
#include <string>

// The report text with HTML's special characters as entities, every two
// blanks as two "&nbsp;" and every CR LF as "<br>" and CR LF.
std::string EscapeReportHtml(const std::string& text);

struct THtmlPage {
    std::string Page;
    // "<!-- Bugbeacon ID: 0123ABCD -->", also the page's last line.
    std::string Identifier;
};

// Fills a page layout with the escaped report: every "<%HTML_TAG%>" (in any
// letter case) is replaced. A layout without a title element gets one, with
// `caption`, in front of the first placeholder; a blank layout, or one with
// no placeholder, gives way to the default layout. `id` names the page.
THtmlPage GenerateHTML(const std::string& text, bool backButton, const std::string& layout,
                       const std::string& caption, std::uint32_t id);
// The same with a random identifier.
THtmlPage GenerateHTML(const std::string& text, bool backButton, const std::string& layout,
                       const std::string& caption);
