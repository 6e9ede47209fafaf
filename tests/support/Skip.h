// Skips a test whose outside dependency (the Access-made fixtures, an oracle reader) is
// missing: a contributor's clone may lack them, but under CI=true a skip would hide a
// broken set-up, so there it fails instead.
#pragma once

#include <cstdlib>
#include <string_view>

namespace testsupport {

inline bool onCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

} // namespace testsupport

// GoogleTest: in place of GTEST_SKIP() << reason. The reason is a stream fragment
// ("text: " << value), so it cannot be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define SKIP_UNLESS_CI(reason)                                                                     \
    do {                                                                                           \
        if (testsupport::onCi()) GTEST_FAIL() << "a skip is a failure under CI=true: " << reason;  \
        GTEST_SKIP() << reason;                                                                    \
    } while (false)
// NOLINTEND(bugprone-macro-parentheses)
