/*
 * Falls back to the built-in key when none is configured.
 */
#include "store/ArticleKey.h"

#include "platform/core/Settings.h"

namespace store {

std::string ArticleKeyString() {
    return platform::ConfiguredArticleKey().value_or(kDefaultArticleKey);
}

} // namespace store
