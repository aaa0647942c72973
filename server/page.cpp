#include "page.h"

#include <string_view>

namespace quiltmark {

// page.html as it is, from the source that the build makes of it (embed_text.cmake).
extern const std::string_view PageTemplate;
// The hash source of its script, made by the build with it.
extern const std::string_view PageScriptHash;

std::string PageHtml(int MaxSize) {
  constexpr std::string_view Placeholder = "{{MAX_SIZE}}";
  const std::string Value = std::to_string(MaxSize);
  std::string Page;
  std::string_view Rest = PageTemplate;
  for (std::size_t At; (At = Rest.find(Placeholder)) != std::string_view::npos;) {
    Page.append(Rest.substr(0, At)).append(Value);
    Rest.remove_prefix(At + Placeholder.size());
  }
  return Page.append(Rest);
}

std::string PageSecurityPolicy() {
  return "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; script-src " +
         std::string(PageScriptHash) +
         "; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace quiltmark
