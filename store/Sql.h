// The SQL the program speaks to its database: SELECT * or a column list FROM one
// table, optionally WHERE a column LIKE a bound parameter (":name" or "?"), optionally
// ORDER BY one column ASC or DESC. Anything else is an error.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "store/DatabaseError.h"

namespace store {

struct SelectStatement {
    bool allColumns = false;
    QStringList columns;
    QString table;
    struct Like {
        QString column;
        QString parameter; // without the colon; "?" for a positional one
    };
    std::optional<Like> where;
    struct Order {
        QString column;
        bool descending = false;
    };
    std::optional<Order> orderBy;
};

// Throws DatabaseError for anything outside the subset.
SelectStatement ParseSelect(const QString& sql);

} // namespace store
