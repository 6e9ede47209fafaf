// The LIKE operator as Jet answers it through OLE DB: "%" any run of characters, "_"
// one character, "[abc]", "[a-z]" and "[!abc]" one character of (or not of) a list;
// letters compare without regard to case.
#pragma once

#include <QStringView>

namespace store {

bool JetLike(QStringView text, QStringView pattern);

} // namespace store
