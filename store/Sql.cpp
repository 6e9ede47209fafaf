#include "store/Sql.h"

namespace store {

namespace {

class Lexer {
  public:
    explicit Lexer(const QString& s) : s_(s) {}

    // The next token: a word, a parameter (":name" or "?"), or a comma; empty at the end.
    QString next() {
        skipBlanks();
        if (i_ >= s_.size()) return {};
        const QChar c = s_[i_];
        if (c == u',' || c == u'*' || c == u'?') {
            ++i_;
            return QString(c);
        }
        if (c == u'\'' || c == u'"' || c == u'(' || c == u')' || c == u';' || c == u'=')
            throw DatabaseError("Syntax error in query: unexpected '" + QString(c).toStdString() +
                                "'");
        const qsizetype start = i_;
        if (c == u':') ++i_;
        while (i_ < s_.size() && !s_[i_].isSpace() && !QString(",*?'\"();=:").contains(s_[i_]))
            ++i_;
        return s_.mid(start, i_ - start);
    }

    QString peek() {
        const qsizetype saved = i_;
        QString t = next();
        i_ = saved;
        return t;
    }

  private:
    void skipBlanks() {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
    }
    const QString& s_;
    qsizetype i_ = 0;
};

bool is(const QString& token, const char* keyword) {
    return token.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

[[noreturn]] void syntax(const QString& what) {
    throw DatabaseError("Syntax error in query: " + what.toStdString());
}

QString identifier(Lexer& lex, const char* where) {
    QString t = lex.next();
    if (t.isEmpty() || t == "," || t == "*" || t == "?" || t.startsWith(':') || is(t, "from") ||
        is(t, "where") || is(t, "order") || is(t, "select"))
        syntax(QString("a name expected ") + where);
    return t;
}

} // namespace

SelectStatement ParseSelect(const QString& sql) {
    Lexer lex(sql);
    SelectStatement st;
    if (!is(lex.next(), "select")) syntax("only SELECT statements are supported");
    if (lex.peek() == "*") {
        lex.next();
        st.allColumns = true;
    } else {
        st.columns << identifier(lex, "after SELECT");
        while (lex.peek() == ",") {
            lex.next();
            st.columns << identifier(lex, "after ','");
        }
    }
    if (!is(lex.next(), "from")) syntax("FROM expected");
    st.table = identifier(lex, "after FROM");

    QString t = lex.next();
    if (is(t, "where")) {
        SelectStatement::Like like;
        like.column = identifier(lex, "after WHERE");
        if (!is(lex.next(), "like")) syntax("only LIKE conditions are supported");
        const QString param = lex.next();
        if (param == "?")
            like.parameter = "?";
        else if (param.size() > 1 && param.startsWith(':'))
            like.parameter = param.mid(1);
        else
            syntax("LIKE needs a bound parameter");
        st.where = like;
        t = lex.next();
    }
    if (is(t, "order")) {
        if (!is(lex.next(), "by")) syntax("BY expected after ORDER");
        SelectStatement::Order order;
        order.column = identifier(lex, "after ORDER BY");
        t = lex.next();
        if (is(t, "desc") || is(t, "asc")) {
            order.descending = is(t, "desc");
            t = lex.next();
        }
        st.orderBy = order;
    }
    if (!t.isEmpty()) syntax("unexpected '" + t + "'");
    return st;
}

} // namespace store
