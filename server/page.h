// The page at "/": a field for a number, a name or an address, the picture it gives at
// once, the choice of size and format, and the picture's URL and <img> tag to copy.
// Plain HTML, CSS and JavaScript from page.html, built into the program; it loads
// nothing but the service's own pictures.
#pragma once

#include <string>

namespace quiltmark {

// The page for a service whose largest picture side is MaxSize.
std::string PageHtml(int MaxSize);

// The page's Content-Security-Policy: nothing from elsewhere, no frames around it, and
// no script but its own, named by its hash (made by the build from page.html).
std::string PageSecurityPolicy();

}  // namespace quiltmark
