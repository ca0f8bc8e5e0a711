/*
 * Turns report text into a web page. The text is escaped and optionally followed by a back button.
 * It then replaces every placeholder of a layout whose placeholders were first rewritten into one
 * letter case. A layout with no title element gets one, built from the escaped caption. The page
 * ends with an HTML comment that carries a hex identifier, either the one given or one drawn from
 * a random generator shared by the process.
 */
#include "crash/report/assembly/html_page.h"

#include <random>

#include "crash/report/options.h"
#include "rt/strings.h"

namespace {

constexpr std::string_view kPlaceholder = "<%HTML_TAG%>";

// Searches without regard to case by upper-casing both texts. This copies the whole text on every
// call.
std::size_t FindNoCase(const std::string& text, std::string_view what, std::size_t from = 0) {
    const std::string upper = UpperCase(text);
    return upper.find(UpperCase(what), from);
}

// Every placeholder, in whatever case it was written, in its own case.
std::string NormalisedPlaceholders(const std::string& layout) {
    // Matches are found in the upper-cased copy, but the text between them is copied from the
    // original, so only the placeholders change case. For example, "a<%html_tag%>b" becomes
    // "a<%HTML_TAG%>b".
    const std::string upper = UpperCase(layout);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = upper.find(kPlaceholder); at != std::string::npos;
         at = upper.find(kPlaceholder, from)) {
        out += layout.substr(from, at - from);
        out += kPlaceholder;
        from = at + kPlaceholder.size();
    }
    return out + layout.substr(from);
}

bool HasTitleElement(const std::string& layout) {
    const std::size_t open = FindNoCase(layout, "<title>");
    // A closing tag counts only when it comes after the opening one.
    return open != std::string::npos && FindNoCase(layout, "</title>", open) != std::string::npos;
}

// The caption is the program's own text: it must not become markup.
std::string EscapeMarkup(const std::string& text) {
    // '&' is replaced first. If it were replaced later, the '&' that begins each of the other
    // entities would be escaped again into "&amp;".
    std::string out = ReplaceAll(text, "&", "&amp;");
    out = ReplaceAll(out, "\"", "&quot;");
    out = ReplaceAll(out, "'", "&#039;");
    out = ReplaceAll(out, "<", "&lt;");
    return ReplaceAll(out, ">", "&gt;");
}

}  // namespace

std::string EscapeReportHtml(const std::string& text) {
    std::string out = EscapeMarkup(text);
    // This runs after EscapeMarkup, so the '&' in "&nbsp;" is not escaped. Three blanks become two
    // "&nbsp;" followed by one blank.
    out = ReplaceAll(out, "  ", "&nbsp;&nbsp;");
    return ReplaceAll(out, "\r\n", "<br>\r\n");
}

THtmlPage GenerateHTML(const std::string& text, bool backButton, const std::string& layout,
                       const std::string& caption, std::uint32_t id) {
    std::string body = EscapeReportHtml(text);
    if (backButton)
        body += "<br><input type=button value=\"Ok\" OnClick=\"history.go(-1)\" "
                "style=\"width:75;height:25;z-index:100;font-style:normal;font-size:10pt;text-decoration:none;\">";
    // A layout made only of blanks counts as no layout.
    std::string page = NormalisedPlaceholders(Trim(layout).empty() ? DefaultHTMLLayout() : layout);
    // A page without the placeholder would carry no report at all.
    if (page.find(kPlaceholder) == std::string::npos) page = DefaultHTMLLayout();
    // The title goes right in front of the first placeholder, which is now written in one case, so
    // find matches it.
    if (!HasTitleElement(page))
        page.insert(page.find(kPlaceholder), "<title>" + EscapeMarkup(caption) + "</title>");
    // The body is put in only after the title check. The escaped report holds no '<', so it can
    // add neither a title element nor a new placeholder.
    page = ReplaceAll(page, kPlaceholder, body);
    THtmlPage result;
    result.Identifier = "<!-- Bugbeacon ID: " + IntToHex(id, 8) + " -->";
    // The identifier is appended after the layout's own end, so it is the page's last text.
    result.Page = page + result.Identifier;
    return result;
}

THtmlPage GenerateHTML(const std::string& text, bool backButton, const std::string& layout,
                       const std::string& caption) {
    // One generator for the whole process, seeded once from random_device on the first call.
    static std::mt19937 generator{std::random_device{}()};
    return GenerateHTML(text, backButton, layout, caption, static_cast<std::uint32_t>(generator()));
}
