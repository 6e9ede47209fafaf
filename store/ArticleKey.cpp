#include "ArticleKey.h"

#include "Settings.h"

namespace store {

std::string ArticleKeyString() {
    return platform::ConfiguredArticleKey().value_or(kDefaultArticleKey);
}

} // namespace store
