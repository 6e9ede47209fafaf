#include "store/Like.h"

namespace store {

namespace {

inline char16_t fold(QChar c) {
    return c.toCaseFolded().unicode();
}

// Matches one character against the list that starts after "[" at pattern[i]. Returns
// the index after "]", or -1 when the list is not closed (then "[" is a plain
// character).
qsizetype matchList(QStringView pattern, qsizetype i, QChar c, bool& matched) {
    qsizetype end = i;
    while (end < pattern.size() && pattern[end] != u']')
        ++end;
    if (end == pattern.size()) return -1;
    qsizetype j = i;
    bool negate = false;
    if (j < end && pattern[j] == u'!') {
        negate = true;
        ++j;
    }
    const char16_t ch = fold(c);
    bool in = false;
    while (j < end) {
        char16_t lo = fold(pattern[j]);
        if (j + 2 < end && pattern[j + 1] == u'-') {
            char16_t hi = fold(pattern[j + 2]);
            if (lo <= ch && ch <= hi) in = true;
            j += 3;
        } else {
            if (lo == ch) in = true;
            ++j;
        }
    }
    matched = negate ? !in : in;
    return end + 1;
}

} // namespace

bool JetLike(QStringView text, QStringView pattern) {
    qsizetype t = 0, p = 0;
    qsizetype starP = -1, starT = 0; // where to resume after the last "%"
    while (t < text.size()) {
        if (p < pattern.size()) {
            const QChar pc = pattern[p];
            if (pc == u'%') {
                starP = ++p;
                starT = t;
                continue;
            }
            if (pc == u'_') {
                ++p;
                ++t;
                continue;
            }
            if (pc == u'[') {
                if (p + 1 < pattern.size() && pattern[p + 1] == u']') {
                    p += 2; // "[]" stands for no character at all
                    continue;
                }
                bool matched = false;
                const qsizetype next = matchList(pattern, p + 1, text[t], matched);
                if (next >= 0) {
                    if (matched) {
                        p = next;
                        ++t;
                        continue;
                    }
                } else if (fold(text[t]) == u'[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else if (fold(pc) == fold(text[t])) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP < 0) return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size()) {
        if (pattern[p] == u'%')
            ++p;
        else if (pattern[p] == u'[' && p + 1 < pattern.size() && pattern[p + 1] == u']')
            p += 2;
        else
            break;
    }
    return p == pattern.size();
}

} // namespace store
