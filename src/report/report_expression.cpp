/*
 * Turns bracketed expressions inside a text into values and display text. expand() finds the
 * brackets, splitFormat() cuts off the format, tokenize() and Parser build a tree of Nodes, and
 * Evaluator walks that tree against the data sets of the Context. Parsed trees are kept per thread
 * for expand(), while evaluate() and unknownNames() parse anew on each call. Aggregate results are
 * kept only while an AggregateCache lives on the same thread, reached through tCache. Faults
 * travel as error strings, which expand() turns into empty output.
 */
#include "report/report_expression.h"

#include "db/display_format.h"
#include "report/chinese_amount.h"

#include <QRegularExpression>
#include <memory>
#include <vector>

namespace ReportExpression {
namespace {

// The text of a quoted token has lost its quotes, so only kind tells the string '12' from the
// number 12.
struct Token {
    enum Kind { End, Number, String, Name, Dot, LParen, RParen, Comma, Op } kind = End;
    QString text;
};

// Letters (Chinese ones too), digits, '_' and '#' ("PAGE#") make a name.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_' || c == '#' || c == '$';
}

bool tokenize(const QString& s, std::vector<Token>* out, QString* error)
{
    for (int i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c.isDigit()) {
            // All dots are swallowed here, so 1.2.3 becomes one Number token and is left for
            // Decimal::parse to judge in primary().
            int j = i;
            while (j < s.size() && (s[j].isDigit() || s[j] == '.')) ++j;
            out->push_back({Token::Number, s.mid(i, j - i)});
            i = j;
        } else if (c == '\'' || c == '"' || c == '`') {
            // There is no escape character: the quoted part ends at the next quote of the same
            // sort, and other quotes inside it are plain text.
            const int j = int(s.indexOf(c, i + 1));
            if (j < 0) {
                *error = QStringLiteral("引号不成对");
                return false;
            }
            // Backquotes make a Name of any text, so a field name with spaces or operators in it
            // can be used, as in `unit price` * 2.
            out->push_back({c == '`' ? Token::Name : Token::String, s.mid(i + 1, j - i - 1)});
            i = j + 1;
        } else if (isNameChar(c)) {
            int j = i;
            while (j < s.size() && isNameChar(s[j])) ++j;
            out->push_back({Token::Name, s.mid(i, j - i)});
            i = j;
        } else if (c == '.') {
            out->push_back({Token::Dot, "."});
            ++i;
        } else if (c == '(') {
            out->push_back({Token::LParen, "("});
            ++i;
        } else if (c == ')') {
            out->push_back({Token::RParen, ")"});
            ++i;
        } else if (c == ',') {
            out->push_back({Token::Comma, ","});
            ++i;
        } else if (QStringLiteral("+-*/").contains(c)) {
            out->push_back({Token::Op, QString(c)});
            ++i;
        } else {
            *error = QStringLiteral("不认识的字符“%1”").arg(c);
            return false;
        }
    }
    // The closing End token lets the parser peek without a bounds check.
    out->push_back({Token::End, {}});
    return true;
}

// args holds two operands for Binary, one for Negate and the argument list for Call; the other
// kinds leave it empty. A node owns its children, so dropping the root frees the tree.
struct Node {
    enum Kind { Literal, Field, Builtin, Call, Binary, Negate } kind = Literal;
    Value literal;
    QString set, name;  // Field: set may be empty (a bare name); Builtin/Call: name
    QChar op;
    QString source;     // the text of a call, key of the aggregate cache
    std::vector<std::unique_ptr<Node>> args;
};
using NodePtr = std::unique_ptr<Node>;

const QStringList kBuiltins = {"PAGE#", "TOTALPAGES", "DATE", "TIME", "LINE#"};
// RMB is left out because it works on a single value: RMB(SUM(x)) is allowed, SUM(SUM(x)) is not.
const QStringList kAggregates = {"SUM", "COUNT", "AVG", "MIN", "MAX", "PAGESUM", "RUNSUM"};
const QStringList kFunctions = {"SUM", "COUNT", "AVG", "MIN", "MAX", "PAGESUM", "RUNSUM", "RMB"};

// Recursive descent with one method per level of precedence: expr() for + and -, term() for * and
// /, unary() for signs, primary() for the rest. A null return means that error_ is already set, so
// callers just pass the null up. An object parses one text only, since its position and error are
// not reset.
class Parser {
public:
    Parser(const QString& src, std::vector<Token> tokens) : src_(src), t_(std::move(tokens)) {}

    NodePtr parse(QString* error, bool* asWritten)
    {
        NodePtr n = expr(0);
        // expr() stops at the first token it cannot use, so a leftover such as the b in "a b" is
        // noticed only here.
        if (n && t_[pos_].kind != Token::End) fail(QStringLiteral("表达式后面多了“%1”").arg(t_[pos_].text));
        if (!error_.isEmpty()) {
            *error = error_;
            if (asWritten) *asWritten = !beyond_;
            return nullptr;
        }
        return n;
    }

private:
    void fail(const QString& e)
    {
        if (error_.isEmpty()) error_ = e;
    }
    // An expression that is one but breaks a rule (nesting, number range, arguments): printed empty.
    void refuse(const QString& e)
    {
        // beyond_ must describe the error that is reported, so it changes only if no earlier one
        // is held. [SUM()] is refused and prints empty, [a b] fails and prints as written.
        if (error_.isEmpty()) beyond_ = true;
        fail(e);
    }
    // Depth 32 passes and 33 is refused, which bounds the parser's recursion. A chain such as
    // a+b+c is built in a loop and adds no depth here; its left-leaning tree is limited by
    // kMaxLength instead.
    bool deep(int depth)
    {
        if (depth <= kMaxDepth) return false;
        refuse(QStringLiteral("表达式嵌套过深"));
        return true;
    }
    const Token& peek() const { return t_[pos_]; }
    // Stays on the End token once it is reached, so pos_ is a valid index however often this is
    // called.
    Token take() { return t_[pos_ < t_.size() - 1 ? pos_++ : pos_]; }

    NodePtr expr(int depth)
    {
        if (deep(depth)) return nullptr;
        NodePtr left = term(depth);
        // The tree built so far becomes the left operand of the next operator, which groups from
        // the left: 10-3-2 is (10-3)-2 = 5.
        while (left && peek().kind == Token::Op && (peek().text == "+" || peek().text == "-")) {
            auto n = std::make_unique<Node>();
            n->kind = Node::Binary;
            n->op = take().text[0];
            n->args.push_back(std::move(left));
            NodePtr right = term(depth);
            if (!right) return nullptr;
            n->args.push_back(std::move(right));
            left = std::move(n);
        }
        return left;
    }

    // Binds tighter than + and - because expr() takes whole terms as its operands: 2+3*4 becomes
    // 2+(3*4) = 14.
    NodePtr term(int depth)
    {
        NodePtr left = unary(depth);
        while (left && peek().kind == Token::Op && (peek().text == "*" || peek().text == "/")) {
            auto n = std::make_unique<Node>();
            n->kind = Node::Binary;
            n->op = take().text[0];
            n->args.push_back(std::move(left));
            NodePtr right = unary(depth);
            if (!right) return nullptr;
            n->args.push_back(std::move(right));
            left = std::move(n);
        }
        return left;
    }

    NodePtr unary(int depth)
    {
        if (deep(depth)) return nullptr;
        if (peek().kind == Token::Op && (peek().text == "-" || peek().text == "+")) {
            const bool minus = take().text == "-";
            // Each sign costs one level, so a long run of minus signs ends at the depth limit.
            NodePtr inner = unary(depth + 1);
            // A plus leaves no node, and neither do parentheses, so [+qty] and [(qty)] are still
            // single fields to expandOne() and print like [qty].
            if (!inner || !minus) return inner;
            auto n = std::make_unique<Node>();
            n->kind = Node::Negate;
            n->args.push_back(std::move(inner));
            return n;
        }
        return primary(depth);
    }

    NodePtr primary(int depth)
    {
        if (deep(depth)) return nullptr;
        const Token tok = take();
        auto n = std::make_unique<Node>();
        switch (tok.kind) {
        case Token::Number: {
            // The length is tested first, so a number of more than 20 characters is refused
            // without being parsed.
            const std::optional<Decimal> d = tok.text.size() <= 20 ? Decimal::parse(tok.text) : std::nullopt;
            if (!d) {
                refuse(QStringLiteral("数字“%1”有误").arg(tok.text));
                return nullptr;
            }
            n->literal = *d;
            return n;
        }
        case Token::String:
            n->literal = tok.text;
            return n;
        case Token::LParen: {
            NodePtr inner = expr(depth + 1);
            if (!inner) return nullptr;
            if (take().kind != Token::RParen) {
                fail(QStringLiteral("缺少“)”"));
                return nullptr;
            }
            return inner;
        }
        case Token::Name:
            break;
        default:
            fail(tok.kind == Token::End ? QStringLiteral("表达式不完整") : QStringLiteral("多余的“%1”").arg(tok.text));
            return nullptr;
        }
        // take() has moved past the name, so its index is one back; the aggregate key below starts
        // there.
        const int start = int(pos_) - 1;
        // A function name counts only in front of a parenthesis. Without one, SUM is looked up as
        // a field.
        if (peek().kind == Token::LParen && kFunctions.contains(tok.text.toUpper())) {
            take();
            n->kind = Node::Call;
            n->name = tok.text.toUpper();
            if (peek().kind != Token::RParen) {
                // Takes any number of arguments; Evaluator::call() rejects a surplus. After a
                // comma another argument must follow, so SUM(a,) fails in primary().
                while (true) {
                    NodePtr a = expr(depth + 1);
                    if (!a) return nullptr;
                    n->args.push_back(std::move(a));
                    if (peek().kind != Token::Comma) break;
                    take();
                }
            }
            if (take().kind != Token::RParen) {
                fail(QStringLiteral("缺少“)”"));
                return nullptr;
            }
            // Only COUNT() counts without an argument (the rows of the master set).
            if (n->args.empty() && n->name != "COUNT") {
                refuse(QStringLiteral("%1 需要一个参数").arg(n->name));
                return nullptr;
            }
            // Joining the tokens evens out the spacing: SUM(a) and SUM( a ) both give "SUM ( a )"
            // and share a cached result. The case of letters is kept, so sum(a) has its own entry.
            QStringList parts;
            for (int i = start; i < int(pos_); ++i) parts << t_[size_t(i)].text;
            n->source = parts.join(' ');
            return n;
        }
        if (peek().kind == Token::Dot) {
            take();
            const Token field = take();
            // A field name made of digits arrives as a Number token, as in header.2, and is
            // accepted too.
            if (field.kind != Token::Name && field.kind != Token::Number) {
                fail(QStringLiteral("“%1.”后面缺少字段名").arg(tok.text));
                return nullptr;
            }
            n->kind = Node::Field;
            n->set = tok.text;
            n->name = field.text;
            return n;
        }
        // Tested after the dot, so DATE.x still means the field x of a set called DATE.
        if (kBuiltins.contains(tok.text.toUpper())) {
            n->kind = Node::Builtin;
            n->name = tok.text.toUpper();
            return n;
        }
        // Whether the field exists is not asked here. The tree thus depends on the text alone and
        // can be reused with other data sets.
        n->kind = Node::Field;
        n->name = tok.text;
        return n;
    }

    QString src_;
    std::vector<Token> t_;
    size_t pos_ = 0;
    QString error_;
    bool beyond_ = false;
};

// Null when the text is no expression; asWritten then tells whether it prints as it stands (not an
// expression at all) or empty (an expression beyond the limits or with the wrong arguments).
NodePtr parseExpression(const QString& text, QString* error, bool* asWritten = nullptr)
{
    if (asWritten) *asWritten = false;
    // Too long counts as beyond the limits: asWritten stays false, so expand() prints nothing for
    // it.
    if (text.size() > kMaxLength) {
        *error = QStringLiteral("表达式过长");
        return nullptr;
    }
    std::vector<Token> tokens;
    if (!tokenize(text, &tokens, error)) {
        if (asWritten) *asWritten = true;
        return nullptr;
    }
    return Parser(text, std::move(tokens)).parse(error, asWritten);
}

// Where a field reference points: the set and the field index (field < 0 when unknown).
struct Ref {
    const ReportDataSet* set = nullptr;
    int field = -1;
};

Ref resolve(const Node& n, const ReportDataSets& sets, const QString& master)
{
    if (!n.set.isEmpty()) {
        const ReportDataSet* s = findDataSet(sets, n.set);
        // A known set with an unknown field comes back as the set with field -1, so callers that
        // read a value must test both members.
        return {s, s ? s->fieldIndex(n.name) : -1};
    }
    // A bare name: a field of the master set first, then of any set.
    if (const ReportDataSet* s = findDataSet(sets, master)) {
        const int f = s->fieldIndex(n.name);
        if (f >= 0) return {s, f};
    }
    for (const ReportDataSet* s : sets) {
        const int f = s ? s->fieldIndex(n.name) : -1;
        if (f >= 0) return {s, f};
    }
    return {};
}

// The first data set an expression names (the one an aggregate runs over).
const ReportDataSet* firstSet(const Node& n, const Context& ctx)
{
    // The search goes depth first from the left, so SUM(a.x * b.y) runs over the rows of a, while
    // b.y is read from b's current row each time. An unknown field still yields its set; eval()
    // reports the name when it reads a row.
    if (n.kind == Node::Field) return resolve(n, ctx.dataSets, ctx.masterDataSet).set;
    for (const auto& a : n.args)
        if (const ReportDataSet* s = firstSet(*a, ctx)) return s;
    return nullptr;
}

bool containsAggregate(const Node& n)
{
    if (n.kind == Node::Call && kAggregates.contains(n.name)) return true;
    for (const auto& a : n.args)
        if (containsAggregate(*a)) return true;
    return false;
}

// Text that reads as a number counts as one, so '12' + 3 is an addition. When false is returned,
// *d is left untouched.
bool asDecimal(const Value& v, Decimal* d)
{
    if (v.isDecimal() || v.isInteger()) {
        *d = v.toDecimal();
        return true;
    }
    if (v.isText()) {
        const std::optional<Decimal> p = Decimal::parse(v.toText());
        if (p) *d = *p;
        return p.has_value();
    }
    return false;
}

// Amounts beyond this would overflow the 1/10000 units.
constexpr double kLimit = 9.0e14;

Value arithmetic(QChar op, const Value& a, const Value& b, QString* error)
{
    Decimal x, y;
    const bool nx = asDecimal(a, &x), ny = asDecimal(b, &y);
    // A null operand passes as a default Decimal. If either side is neither a number nor null, +
    // joins the two as text and the other operators fail: 'A' + 'B' gives AB, but '1' + '2' gives
    // 3.
    if (!(nx || a.isNull()) || !(ny || b.isNull())) {
        if (op == '+') return a.toText() + b.toText();
        *error = QStringLiteral("文字不能参与计算");
        return {};
    }
    // The size is estimated in double first, since the Decimal operation itself could overflow:
    // 1000000000 * 1000000 is 1.0e15, above 9.0e14, and is refused. A zero divisor gets the
    // estimate 0 so that it reaches its own message below.
    double estimate = 0;
    switch (op.unicode()) {
    case '+': estimate = x.toDouble() + y.toDouble(); break;
    case '-': estimate = x.toDouble() - y.toDouble(); break;
    case '*': estimate = x.toDouble() * y.toDouble(); break;
    default: estimate = y.isZero() ? 0 : x.toDouble() / y.toDouble(); break;
    }
    if (std::abs(estimate) > kLimit) {
        *error = QStringLiteral("数值过大");
        return {};
    }
    switch (op.unicode()) {
    case '+': return x + y;
    case '-': return x - y;
    case '*': return x * y;
    default:
        if (y.isZero()) {
            *error = QStringLiteral("除数为零");
            return {};
        }
        return x / y;
    }
}

// Walks one tree for one Context, which is held by reference and must outlive it. Read error after
// eval(): a fault and an empty field both return null. It is not cleared between calls.
class Evaluator {
public:
    Evaluator(const Context& ctx, QHash<QString, Value>* cache) : ctx_(ctx), cache_(cache) {}

    Value eval(const Node& n, const ReportDataSet* overSet = nullptr, int overRow = -1)
    {
        switch (n.kind) {
        case Node::Literal:
            return n.literal;
        case Node::Field: {
            const Ref r = resolve(n, ctx_.dataSets, ctx_.masterDataSet);
            if (!r.set || r.field < 0) {
                // Also inside an aggregate: a misspelt name never sums to a believable 0.
                error = QStringLiteral("未知的名称：%1").arg(n.set.isEmpty() ? n.name : n.set + '.' + n.name);
                return {};
            }
            // Within an aggregate only the set being run over follows overRow; other sets stay on
            // their current row. A row out of range gives null without an error, so an empty data
            // set prints as empty.
            const int row = r.set == overSet ? overRow : ctx_.rows.value(r.set->name().toLower(), 0);
            if (row < 0 || row >= r.set->rowCount()) return {};
            return r.set->value(row, r.field);
        }
        case Node::Builtin:
            if (n.name == "PAGE#") return ctx_.page;
            if (n.name == "TOTALPAGES") return ctx_.totalPages;
            if (n.name == "LINE#") return ctx_.line;
            if (n.name == "DATE") return ctx_.now.date();
            // Comes back as text, unlike DATE, which is why expandOne() handles a TIME with a
            // format itself.
            return ctx_.now.time().toString("HH:mm:ss");
        case Node::Negate: {
            Decimal d;
            const Value v = eval(*n.args[0], overSet, overRow);
            // An empty field stays empty when negated, whereas 0 - field gives a number.
            if (v.isNull()) return {};
            if (!asDecimal(v, &d)) {
                error = QStringLiteral("文字不能参与计算");
                return {};
            }
            return -d;
        }
        case Node::Binary: {
            const Value a = eval(*n.args[0], overSet, overRow);
            const Value b = eval(*n.args[1], overSet, overRow);
            return arithmetic(n.op, a, b, &error);
        }
        case Node::Call:
            return call(n, overSet, overRow);
        }
        return {};
    }

    QString error;

private:
    Value call(const Node& n, const ReportDataSet* overSet, int overRow)
    {
        if (n.name == "RMB") {
            if (n.args.size() != 1) {
                error = QStringLiteral("RMB 需要一个参数");
                return {};
            }
            Decimal d;
            const Value v = eval(*n.args[0], overSet, overRow);
            if (v.isNull()) return {};
            if (!asDecimal(v, &d)) return {};
            return ChineseAmount::capitals(d);
        }
        if (overSet) {
            error = QStringLiteral("合计函数不能嵌套");
            return {};
        }
        // Checked before rows are read, so nesting is an error even over a set without rows.
        for (const auto& a : n.args) {
            if (containsAggregate(*a)) {
                error = QStringLiteral("合计函数不能嵌套");
                return {};
            }
        }
        if (n.args.size() > 1) {
            error = QStringLiteral("%1 只能有一个参数").arg(n.name);
            return {};
        }
        // The set named by the argument wins, then the master set, then the first one in the list.
        // COUNT() and SUM(1) name none and so run over the master rows.
        const ReportDataSet* set = n.args.empty() ? nullptr : firstSet(*n.args[0], ctx_);
        if (!set) set = findDataSet(ctx_.dataSets, ctx_.masterDataSet);
        if (!set && !ctx_.dataSets.isEmpty()) set = ctx_.dataSets.first();
        if (!set) return {};
        // The master set's rows in reach: a group's, the page's, those printed so far, or all.
        const bool master = set->name().compare(ctx_.masterDataSet, Qt::CaseInsensitive) == 0;
        const int rows = set->rowCount();
        const bool page = n.name == "PAGESUM", run = n.name == "RUNSUM";
        if ((page || run) && !master) {
            error = QStringLiteral("%1 只能用于主数据").arg(n.name);
            return {};
        }
        int from = 0, to = rows;
        // With pageFrom 20 and printed 35, PAGESUM reads rows 20 to 34 and RUNSUM rows 0 to 34. A
        // group's range applies only to the other aggregates.
        if (page || run) {
            from = page ? ctx_.pageFrom : 0;
            if (ctx_.printed >= 0) to = ctx_.printed;
        } else if (master && ctx_.groupTo >= 0) {
            from = ctx_.groupFrom;
            to = ctx_.groupTo;
        }
        // Clamping keeps the range inside the set and to from falling below from, so COUNT()
        // cannot turn negative.
        from = qBound(0, from, rows);
        to = qBound(from, to, rows);
        // The range is part of the key, so the same SUM in the next group is computed again:
        // "...|0-5" and "...|5-9" are separate entries.
        const QString key = n.source + QStringLiteral("|%1-%2").arg(from).arg(to);
        if (cache_) {
            auto it = cache_->constFind(key);
            if (it != cache_->cend()) return *it;
        }
        Value v;
        if (run && cache_) {
            // A running total goes on from where the last page's ended.
            const QString sumKey = n.source + QStringLiteral("|run"), toKey = sumKey + QStringLiteral("@");
            const auto at = cache_->constFind(toKey), sum = cache_->constFind(sumKey);
            int start = 0;
            Decimal base;
            // If the stored total ends at row 30 and to is 45, only rows 30 to 44 are read and
            // added. A stored end past to covers too many rows, so the sum starts again from row
            // 0.
            if (at != cache_->cend() && sum != cache_->cend() && at->toInteger() <= to) {
                start = int(at->toInteger());
                base = sum->toDecimal();
            }
            const Value part = aggregate(n, set, start, to);
            // Leaves before the inserts, so the stored total and its end row still match each
            // other after a fault.
            if (!error.isEmpty()) return {};
            Decimal d;
            if (asDecimal(part, &d)) base += d;
            cache_->insert(toKey, to);
            cache_->insert(sumKey, base);
            v = base;
        } else {
            v = aggregate(n, set, from, to);
        }
        if (cache_) cache_->insert(key, v);
        return v;
    }

    Value aggregate(const Node& n, const ReportDataSet* set, int from, int to)
    {
        if (n.args.empty()) {
            // COUNT() counts rows; COUNT(x) counts those where x is not null.
            if (n.name == "COUNT") return to - from;
            error = QStringLiteral("%1 需要一个参数").arg(n.name);
            return {};
        }
        Decimal total;
        qint64 count = 0;
        std::optional<Value> best;
        double estimate = 0;
        for (int row = from; row < to; ++row) {
            const Value v = eval(*n.args[0], set, row);
            if (!error.isEmpty()) return {};
            if (v.isNull()) continue;
            ++count;
            if (n.name == "COUNT") continue;
            if (n.name == "MIN" || n.name == "MAX") {
                // MIN replaces best when v is less, MAX when it is not: with best 5 and v 7,
                // less() is false, which equals the false of the name test, so MAX takes 7.
                if (!best || less(v, *best) == (n.name == "MIN")) best = v;
                continue;
            }
            Decimal d;
            if (!asDecimal(v, &d)) continue;
            estimate += d.toDouble();
            // Tested before the row is added, so the Decimal total is not taken past the limit.
            if (std::abs(estimate) > kLimit) {
                error = QStringLiteral("数值过大");
                return {};
            }
            total += d;
        }
        if (n.name == "COUNT") return count;
        if (n.name == "MIN" || n.name == "MAX") return best.value_or(Value());
        // Without values AVG is null instead of a division by zero.
        if (n.name == "AVG") return count == 0 ? Value() : Value(total / Decimal(int(qMin<qint64>(count, INT_MAX))));
        return total;
    }

    // Numbers are compared as numbers even when stored as text, so '9' comes before '10'. Dates
    // follow, and the rest is compared as text.
    static bool less(const Value& a, const Value& b)
    {
        Decimal x, y;
        if (asDecimal(a, &x) && asDecimal(b, &y)) return x < y;
        if (a.isDate() || a.isDateTime()) return a.toDateTime() < b.toDateTime();
        return a.toText() < b.toText();
    }

    const Context& ctx_;
    QHash<QString, Value>* cache_;
};

// Splits "expr:format" at the first colon outside quotes.
void splitFormat(const QString& inner, QString* expr, QString* format)
{
    // A colon inside quotes belongs to the expression. Later colons stay in the format: TIME:HH:mm
    // splits into TIME and HH:mm.
    QChar quote;
    for (int i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == ':') {
            *expr = inner.left(i);
            *format = inner.mid(i + 1);
            return;
        }
    }
    *expr = inner;
    format->clear();
}

// Position of the ']' that closes the '[' at `open`, skipping quoted parts; -1 when none.
int closingBracket(const QString& text, int open)
{
    QChar quote;
    for (int i = open + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == ']') {
            return i;
        } else if (c == '[') {
            // Another opening bracket outside quotes means this one is not closed. expand() then
            // prints from the first bracket to the end unchanged, as for "[a [b] c".
            return -1;
        }
    }
    return -1;
}

bool numericFormat(const QString& f)
{
    // Allows one block of digit places with other text around it: "#,##0.00" and "0.0%" match, "0
    // - 0" does not because of its second block, and "yyyy-MM-dd" has no place at all.
    static const QRegularExpression pattern("^[^0#]*[0#][0#.,]*[^0#]*$");
    const QString positive = f.section(';', 0, 0);  // "positive;negative;zero"
    return !positive.isEmpty() && positive.contains(pattern);
}

QString formatted(const Value& v, const QString& format)
{
    if (v.isNull()) return {};
    Decimal d;
    if (v.isDate()) return v.toDate().toString(format);
    if (v.isDateTime()) return v.toDateTime().toString(format);
    // Numbers use the format in any case; text uses it only if the format is numeric and the text
    // reads as a number. Otherwise the text prints unchanged.
    if ((v.isDecimal() || v.isInteger() || numericFormat(format)) && asDecimal(v, &d))
        return DisplayFormat::number(d, format);
    return v.toText();
}

QString plain(const Value& v)
{
    if (v.isDecimal()) return v.toDecimal().toShortString();
    if (v.isDate()) return v.toDate().toString(QString::fromLatin1(kDateStorageFormat));
    if (v.isDateTime()) return v.toDateTime().toString(QString::fromLatin1(kDateTimeStorageFormat));
    return v.toText();
}

// Points to the values of the innermost living AggregateCache of this thread and does not own
// them. When null, aggregates are computed each time.
thread_local QHash<QString, Value>* tCache = nullptr;

// Parsed expressions by their text: a band printed for every row parses its texts once.
struct Parsed {
    std::shared_ptr<const Node> node;  // null when the expression does not parse
    QString format;
    bool asWritten = false;            // no expression: "[" text "]" prints as it stands
};

Parsed parsedOf(const QString& inner)
{
    thread_local QHash<QString, Parsed> cache;
    auto it = cache.constFind(inner);
    if (it != cache.cend()) return *it;
    // Emptying the whole map bounds its memory. Callers hold copies that share the node, so a tree
    // in use survives this. Texts that do not parse are kept as well.
    if (cache.size() > 4096) cache.clear();
    Parsed p;
    QString expr, error;
    splitFormat(inner, &expr, &p.format);
    p.node = parseExpression(expr, &error, &p.asWritten);
    cache.insert(inner, p);
    return p;
}

QString expandOne(const QString& inner, const Context& ctx)
{
    const Parsed parsed = parsedOf(inner);
    const Node* n = parsed.node.get();
    const QString& format = parsed.format;
    if (!n) return parsed.asWritten ? QLatin1Char('[') + inner + QLatin1Char(']') : QString();
    if (format.isEmpty() && n->kind == Node::Field) {
        // A field alone prints as the screen shows it.
        const Ref r = resolve(*n, ctx.dataSets, ctx.masterDataSet);
        if (!r.set || r.field < 0) return {};
        const int row = ctx.rows.value(r.set->name().toLower(), 0);
        if (row < 0 || row >= r.set->rowCount()) return {};
        return r.set->displayText(row, r.field);
    }
    // At 09:05:30, [TIME:HH:mm] gives 09:05.
    if (!format.isEmpty() && n->kind == Node::Builtin && n->name == "TIME") return ctx.now.time().toString(format);
    try {
        Evaluator ev(ctx, tCache);
        const Value v = ev.eval(*n);
        if (!ev.error.isEmpty()) return {};
        return format.isEmpty() ? plain(v) : formatted(v, format);
    } catch (const DecimalOverflow&) {
        return {};  // past the range, or rounded past it by the format: empty, as 1/0 prints
    }
}

void collectUnknown(const Node& n, const ReportDataSets& sets, QStringList* out)
{
    if (n.kind == Node::Field) {
        // No master set is given, which changes nothing for a bare name: resolve() searches all
        // sets for it anyway.
        const Ref r = resolve(n, sets, {});
        if (!r.set || r.field < 0) {
            const QString name = n.set.isEmpty() ? n.name : n.set + '.' + n.name;
            if (!out->contains(name)) *out << name;
        }
    }
    for (const auto& a : n.args) collectUnknown(*a, sets, out);
}

}  // namespace

Value evaluate(const QString& expression, const Context& ctx, QString* error)
{
    QString e;
    const NodePtr n = parseExpression(expression, &e);
    if (!n) {
        if (error) *error = e;
        return {};
    }
    Evaluator ev(ctx, tCache);
    Value v;
    try {
        v = ev.eval(*n);
    } catch (const DecimalOverflow&) {
        ev.error = QStringLiteral("数值过大");
    }
    // Written on success too, as an empty string, so the caller need not clear it beforehand.
    if (error) *error = ev.error;
    return ev.error.isEmpty() ? v : Value();
}

QString expand(const QString& text, const Context& ctx)
{
    if (!text.contains('[')) return text;
    QString out;
    int i = 0;
    while (i < text.size()) {
        const int open = int(text.indexOf('[', i));
        if (open < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        if (open + 1 < text.size() && text[open + 1] == '[') {
            // "[[" is a bracket of the text.
            out += QLatin1Char('[');
            // Skips both brackets, so what follows is plain text: "[[qty]" prints "[qty]".
            i = open + 2;
            continue;
        }
        const int close = closingBracket(text, open);
        if (close < 0) {
            // No closing bracket: the rest is printed as it stands.
            out += QStringView(text).mid(open);
            break;
        }
        out += expandOne(text.mid(open + 1, close - open - 1), ctx);
        // Goes on behind the placeholder in the source text, so brackets inside a printed value
        // are not expanded in turn.
        i = close + 1;
    }
    return out;
}

QStringList unknownNames(const QString& text, const ReportDataSets& sets, bool withUnparsed)
{
    QStringList out;
    int i = 0;
    while (true) {
        // Follows the same bracket rules as expand(). Keep the two in step, or names would be
        // reported from text that prints literally.
        const int open = int(text.indexOf('[', i));
        if (open < 0) break;
        if (open + 1 < text.size() && text[open + 1] == '[') {
            i = open + 2;
            continue;
        }
        const int close = closingBracket(text, open);
        if (close < 0) {
            if (withUnparsed) out << text.mid(open);
            break;
        }
        QString expr, format, error;
        splitFormat(text.mid(open + 1, close - open - 1), &expr, &format);
        const NodePtr n = parseExpression(expr, &error);
        if (!n) {
            if (withUnparsed && !out.contains(expr)) out << expr;
        } else {
            collectUnknown(*n, sets, &out);
        }
        i = close + 1;
    }
    return out;
}

bool usesTotalPages(const QString& text)
{
    // A plain search without parsing, so the word outside brackets or inside quotes also gives
    // true.
    return text.contains(QLatin1String("TOTALPAGES"), Qt::CaseInsensitive);
}

// Keeps aggregate results while one report is prepared (rows do not change meanwhile).
AggregateCache::AggregateCache() : previous_(tCache)
{
    // An inner cache hides the outer one until it is destroyed. They must therefore end in reverse
    // order, on the thread that created them.
    tCache = &values_;
}

AggregateCache::~AggregateCache()
{
    tCache = previous_;
}

}  // namespace ReportExpression
