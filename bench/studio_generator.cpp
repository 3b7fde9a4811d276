/*
 * Builds a new studio database from one pseudo-random stream. makeStudioDatabase writes the master
 * rows first and keeps employees, products and customers in memory; orders and attendance rows
 * then pick from those lists. perDay decides how many orders, vouchers and attendance rows fall on
 * each date. The rows are written through Stmt, whose bind calls must follow the column order of
 * its SQL. All sections share one Rng, so adding, removing or moving a draw changes the values
 * after it for the same seed.
 */
#include "studio_generator.h"

#include "db/database.h"
#include "db/schema.h"
#include "db/stored_decimal.h"
#include "orders/order_pricing.h"
#include "services/password_hash.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <array>
#include <cmath>
#include <sqlcipher/sqlite3.h>
#include <string>
#include <vector>

namespace {

// splitmix64: the same numbers on every platform and library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next()
    {
        // The state moves on by a fixed odd step and the lines below only mix a copy of it.
        // Unsigned overflow wraps by definition, which the algorithm relies on.
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Needs lo <= hi, and hi - lo + 1 must fit an int. range(1, 6) takes the remainder by 6, which
    // is 0 to 5, and adds 1.
    int range(int lo, int hi) { return lo + int(next() % std::uint64_t(hi - lo + 1)); }  // inclusive
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result can be 0 but never 1, so chance(0) is never true and chance(1) always is.
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    // The vector must not be empty, since the remainder by its size would divide by zero. The
    // result refers into the vector and lives no longer than it does.
    template <class T> const T& pick(const std::vector<T>& v) { return v[size_t(next() % v.size())]; }
    // Skewed towards the front: a few popular items, a long tail.
    int skewed(int n) { return std::min(n - 1, int(std::pow(unit(), 2.2) * n)); }

private:
    std::uint64_t s_;
};

const char* const kSurnames[] = {
    "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗",
    "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹", "彭", "曾", "肖", "田", "董", "袁", "潘", "于", "蒋", "蔡",
    "余", "杜", "叶", "程", "苏", "魏", "吕", "丁", "任", "沈", "姚", "卢", "姜", "崔", "钟", "谭", "陆", "汪", "范", "金",
    "石", "廖", "贾", "夏", "韦", "付", "方", "白", "邹", "孟", "熊", "秦", "邱", "江", "尹", "薛", "闫", "段", "雷", "侯",
    "欧阳", "司马", "诸葛", "上官"};
const char* const kGiven[] = {
    "伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超", "秀", "霞", "平",
    "刚", "桂", "英", "华", "玉", "萍", "红", "建", "文", "辉", "力", "俊", "婷", "雪", "琳", "晨", "宇", "浩", "欣", "怡",
    "子", "涵", "轩", "梓", "萱", "博", "思", "雨", "佳", "嘉", "睿", "彤", "一", "诺", "可", "馨", "悦", "凯", "鹏", "飞",
    "青", "禾", "春", "夏", "秋", "冬", "海", "山", "云", "月", "星", "晓", "新", "国", "庆", "志", "永", "兰", "梅", "菊"};
const char* const kSizes[] = {"1寸", "2寸", "5寸", "6寸", "7寸", "8寸", "10寸", "12寸", "14寸", "16寸", "18寸", "20寸", "24寸", "30寸", "36寸"};
const char* const kItems[] = {"相片", "水晶相框", "木质相框", "钢化相框", "相册", "放大", "油画布", "写真集", "台历", "挂历",
                              "摆台", "杂志册", "拼版", "证件照", "婚纱照", "儿童照", "全家福", "艺术照", "胶片", "光盘"};
const char* const kFinish[] = {"亮光", "绒面", "磨砂", "金边", "银边", "黑框", "白框", "原木", "复古", "简约"};
const char* const kStreets[] = {"人民路", "解放路", "中山路", "建设路", "和平街", "青年路", "朝阳路", "文化路", "光明街", "新华路"};
const char* const kUnits[] = {"第一中学", "实验小学", "人民医院", "市财政局", "供电公司", "建设银行", "电信营业厅", "个体", "自由职业", "幼儿园"};
const char* const kPickupTimes[] = {"上午", "下午", "晚上", "10:00", "14:00", "16:30"};
// The four empty entries out of ten leave about 40 % of the orders without a note.
const char* const kOrderNotes[] = {"", "", "", "", "加急", "客户自带相框", "要求精修", "电话通知取相", "已付定金", "老客户"};
const char* const kIncome[] = {"旧设备出售", "场地出租", "培训收入", "其他收入", "代售相机"};
const char* const kExpense[] = {"房租", "水电费", "员工工资", "相纸采购", "相框采购", "设备维修", "广告费", "电话费", "交通费",
                                "餐费", "办公用品", "化妆品", "服装清洗", "税费", "其他支出"};
const char* const kPackages[] = {"婚纱", "儿童", "全家福", "艺术写真", "毕业", "证件", "孕妇", "情侣", "满月", "百日"};
const char* const kGrades[] = {"经典", "豪华", "尊贵", "简约", "时尚"};

template <size_t N> std::vector<std::string> list(const char* const (&a)[N]) { return {a, a + N}; }

// One surname and one given character, with a second given character in 70 % of the names. Names
// may repeat; the codes tell people apart.
std::string chineseName(Rng& r)
{
    std::string n = kSurnames[r.next() % std::size(kSurnames)];
    n += kGiven[r.next() % std::size(kGiven)];
    if (r.chance(0.7)) n += kGiven[r.next() % std::size(kGiven)];
    return n;
}

// Fills with zeros on the left and never cuts: pad(7, 3) gives "007", pad(12345, 3) stays "12345".
std::string pad(std::int64_t n, int width)
{
    std::string s = std::to_string(n);
    return s.size() >= size_t(width) ? s : std::string(size_t(width) - s.size(), '0') + s;
}

std::string isoDate(const QDate& d) { return d.toString("yyyy-MM-dd").toStdString(); }
std::string dayKey(const QDate& d) { return d.toString("yyyyMMdd").toStdString(); }
// Takes seconds since midnight: 34200 gives "09:30:00". Values of a full day or more would wrap
// round to the morning.
std::string clock(int seconds) { return QTime(0, 0).addSecs(seconds).toString("HH:mm:ss").toStdString(); }

// A prepared statement with positional binding.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) fail();
    }
    // Runs at the end of each section's block, and also while an exception unwinds, so no
    // statement is left open when the transaction is rolled back or the database closed.
    ~Stmt() { sqlite3_finalize(st_); }
    // Callers pass temporaries that are gone before run(), so SQLite is told to make its own copy.
    Stmt& text(const std::string& s) { sqlite3_bind_text(st_, ++i_, s.data(), int(s.size()), SQLITE_TRANSIENT); return *this; }
    // No copy is made here: the characters must stay in place until run() has stepped the
    // statement. String literals and the tables above meet this; the c_str() of a temporary would
    // not.
    Stmt& text(const char* s) { sqlite3_bind_text(st_, ++i_, s, -1, SQLITE_STATIC); return *this; }
    Stmt& integer(std::int64_t v) { sqlite3_bind_int64(st_, ++i_, v); return *this; }
    Stmt& decimal(Decimal d) { StoredDecimal::bind(st_, ++i_, d); return *this; }
    Stmt& null() { sqlite3_bind_null(st_, ++i_); return *this; }
    void run()
    {
        // An INSERT without a result is finished after one step, so anything but SQLITE_DONE is an
        // error and throws. After the reset the position goes back to 0 and the next row binds
        // from parameter 1 again. The reset keeps old bindings, so a skipped column would silently
        // repeat the previous row's value; use null() instead.
        if (sqlite3_step(st_) != SQLITE_DONE) fail();
        sqlite3_reset(st_);
        i_ = 0;
    }

private:
    [[noreturn]] void fail() { throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)), sqlite3_extended_errcode(db_)); }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    int i_ = 0;
};

// Splits `total` over the days by weight (weekends and summer busier), exactly.
std::vector<int> perDay(Rng& r, const QDate& first, int days, std::int64_t total)
{
    std::vector<double> w(static_cast<size_t>(days));
    double sum = 0;
    for (int i = 0; i < days; ++i) {
        const QDate d = first.addDays(i);
        // A Saturday in July weighs 1.7 * 1.25 = 2.125 before the random factor of 0.6 to 1.4, an
        // ordinary Tuesday in January 1.0.
        double x = d.dayOfWeek() >= 6 ? 1.7 : 1.0;
        if (d.month() >= 5 && d.month() <= 10) x *= 1.25;
        x *= 0.6 + 0.8 * r.unit();
        w[size_t(i)] = x;
        sum += x;
    }
    std::vector<int> n(static_cast<size_t>(days));
    double acc = 0;
    std::int64_t given = 0;
    for (int i = 0; i < days; ++i) {
        acc += w[size_t(i)] / sum * double(total);
        // Rounding the running total instead of each day's share keeps rounding errors from adding
        // up. With total 10 and three equal weights, acc is 3.33, 6.67 and 10, so upto is 3, 7 and
        // 10 and the days get 3, 4 and 3. The last day uses total itself, free of floating-point
        // error.
        const std::int64_t upto = i + 1 == days ? total : std::int64_t(std::llround(acc));
        // Document numbers have five digits for the day's count, hence the cap. What it cuts off
        // is not added to given and so passes to the following day.
        n[size_t(i)] = int(std::min<std::int64_t>(99999, upto - given));
        given += n[size_t(i)];
    }
    return n;
}

struct Customer { std::string code, name; QString level; };
// The index into prices is the customer's price level: 0 is the full price, 1 to 5 are the reduced
// ones.
struct Item { std::string code, name; Decimal cost; std::array<Decimal, 6> prices; };

}  // namespace

// Day and five-digit count: the seventh order of 31 December 2024 is "2024123100007". The order
// loop below builds its ids from the same two parts, so both must change together.
QString studioDocumentNumber(const QDate& day, int n) { return QString::fromStdString(dayKey(day) + pad(n, 5)); }

StudioSummary makeStudioDatabase(const QString& path, const StudioOptions& o)
{
    if (QFileInfo::exists(path)) throw DbError(QStringLiteral("文件已存在：%1").arg(path));
    QElapsedTimer timer;
    timer.start();
    StudioSummary sum;
    // Rounds to the nearest whole row but keeps a minimum. At scale 0.0001 there are 50 orders,
    // 250 lines and 5 customers, but still 50 products. Lines have the number of orders as their
    // minimum, because every order gets at least one.
    const auto scaled = [&](double n, std::int64_t least = 1) { return std::max<std::int64_t>(least, std::llround(n * o.scale)); };
    const std::int64_t nOrders = scaled(500000), nLines = scaled(2500000, nOrders), nCustomers = scaled(50000);
    const std::int64_t nProducts = scaled(1000, 50), nVouchers = scaled(100000), nAttendance = scaled(200000);

    Database db;
    db.open(path, o.password, true);
    Schema::create(db, {PasswordHash::make(QStringLiteral("123"))});
    sqlite3* h = db.handle();
    // SQLite does not wait for the disk any more, which is much faster, at the price that a power
    // cut can ruin the file. The setting cannot be changed inside a transaction, so it comes
    // before begin().
    sqlite3_exec(h, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    // A negative size is in KiB, so this allows about 195 MiB of page cache.
    sqlite3_exec(h, "PRAGMA cache_size = -200000", nullptr, nullptr, nullptr);
    Rng r(o.seed);
    sum.lastDay = o.lastDay;
    // With the default options this is 2015-01-01. Both end days belong to the period, hence the +
    // 1 in the day count below, which makes it 3653 days.
    sum.firstDay = o.lastDay.addYears(-o.years).addDays(1);
    const int days = int(sum.firstDay.daysTo(sum.lastDay)) + 1;

    db.begin();
    try {
        // Employees: the two logins of a new database and the studio's staff.
        std::vector<std::string> staff = {"管理员", "前台"};
        {
            Stmt st(h, "INSERT INTO bm_yg (BM, MC, DLMC, DH, DZ, SR, BZ) VALUES (?, ?, ?, ?, ?, ?, ?)");
            // Codes 01 and 02 belong to the two names already in the list, so inserting starts at
            // 03. A person's index in staff is therefore the code minus 1.
            for (int i = 3; i <= 24; ++i) {
                const std::string name = chineseName(r);
                staff.push_back(name);
                // Codes 03 to 08 get a login name such as "yg03", the others an empty one. The
                // vector made by list() lives until the end of this statement, so the reference
                // pick() returns is still valid when the address is joined. Days stop at 28 to be
                // valid in every month.
                st.text(pad(i, 2)).text(name).text(i <= 8 ? "yg" + pad(i, 2) : std::string())
                    .text("139" + pad(r.range(0, 99999999), 8)).text(r.pick(list(kStreets)) + std::to_string(r.range(1, 300)) + "号")
                    .text(isoDate(QDate(r.range(1965, 2002), r.range(1, 12), r.range(1, 28)))).text(i <= 12 ? "摄影师" : "").run();
            }
            sum.employees = std::int64_t(staff.size());
        }
        // Indexes 2 to 11 are codes 03 to 12, the same people the loop above marks with 摄影师.
        // Change both limits together.
        const std::vector<std::string> photographers(staff.begin() + 2, staff.begin() + 12);

        // Products with five sale prices.
        std::vector<Item> items;
        {
            Stmt st(h, "INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1, SJ2, SJ3, SJ4, SJ5, BZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            // At least four digits, more when the highest number needs them, so all codes have
            // equal length and sort as text in number order.
            const int width = std::max(4, int(std::to_string(nProducts).size()));
            const Decimal factors[] = {Decimal::of("0.95"), Decimal::of("0.9"), Decimal::of("0.85"), Decimal::of("0.8"), Decimal::of("0.7")};
            for (std::int64_t i = 1; i <= nProducts; ++i) {
                Item it;
                it.code = pad(i, width);
                it.name = std::string(kSizes[r.next() % std::size(kSizes)]) + kItems[r.next() % std::size(kItems)] + "（"
                          + kFinish[r.next() % std::size(kFinish)] + std::to_string(i % 97) + "）";
                it.cost = Decimal::fromUnits(std::int64_t(r.range(50, 30000)) * 100);  // 0.50 … 300.00
                // A Decimal unit is 0.0001, so the factor runs from 1.5 to 4.0. A cost of 10.00
                // and a factor of 2.5 give a full price of 25.00, and the reduced prices become
                // 23.75, 22.50, 21.25, 20.00 and 17.50.
                it.prices[0] = (it.cost * Decimal::fromUnits(r.range(15000, 40000))).rounded(3);
                for (int k = 0; k < 5; ++k) it.prices[size_t(k + 1)] = (it.prices[0] * factors[k]).rounded(3);
                st.text(it.code).text(it.name).decimal(it.cost);
                for (const Decimal& p : it.prices) st.decimal(p);
                st.text(r.chance(0.1) ? "热销" : "").run();
                items.push_back(std::move(it));
            }
            sum.products = nProducts;
        }

        // Customers with birthdays and price levels; "999" is the walk-in customer of the seed rows.
        std::vector<Customer> customers;
        {
            Stmt st(h, "INSERT INTO bm_kh (BM, MC, LJ, XB, DH, DW, DZ, SR, SRBZ, JG, BZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            const int width = std::max(5, int(std::to_string(nCustomers).size()));
            for (std::int64_t i = 1; i <= nCustomers; ++i) {
                Customer c;
                c.code = pad(i, width);
                c.name = chineseName(r);
                // 70 % of the customers pay the full price; the other 30 % are spread evenly over
                // levels 1 to 5.
                const int level = r.chance(0.7) ? 0 : r.range(1, 5);
                c.level = QString::number(level);
                // Starts on the first of the month and adds days below, up to the month's real
                // length, so the 29th to 31st occur without ever forming an invalid date.
                const QDate birthday(r.range(1945, 2022), r.range(1, 12), 1);
                st.text(c.code).text(c.name).text(std::to_string(r.range(1, 80))).text(r.chance(0.55) ? "女" : "男")
                    .text("13" + pad(r.range(0, 999999999), 9)).text(kUnits[r.next() % std::size(kUnits)])
                    .text(std::string(kStreets[r.next() % std::size(kStreets)]) + std::to_string(r.range(1, 500)) + "号")
                    .text(isoDate(birthday.addDays(r.range(0, birthday.daysInMonth() - 1))));
                if (r.chance(0.2)) st.text(isoDate(QDate(r.range(1990, 2024), r.range(1, 12), r.range(1, 28))));
                else st.null();
                st.text(PriceLevel::title(level).toStdString()).text(r.chance(0.05) ? "VIP" : "").run();
                customers.push_back(std::move(c));
            }
            sum.customers = nCustomers;
        }

        // Packages of four to twelve products.
        {
            Stmt head(h, "INSERT INTO bm_txlb (BM, MC) VALUES (?, ?)");
            Stmt item(h, "INSERT INTO bm_tx (BM, MC, SL, LB) VALUES (?, ?, ?, ?)");
            int n = 0;
            // Ten kinds in five grades give 50 packages, TX001 to TX050, whatever the scale. Items
            // carry the package code in LB, and the same product can be drawn twice for one
            // package.
            for (const char* kind : kPackages)
                for (const char* grade : kGrades) {
                    const std::string code = "TX" + pad(++n, 3);
                    head.text(code).text(std::string(grade) + kind + "套系").run();
                    for (int k = r.range(4, 12); k > 0; --k) {
                        const Item& it = items[size_t(r.skewed(int(items.size())))];
                        item.text(it.code).text(it.name).decimal(Decimal(r.range(1, 20))).text(code).run();
                        ++sum.packageItems;
                    }
                }
            sum.packages = n;
        }

        // Voucher items.
        {
            Stmt st(h, "INSERT INTO bm_zcdxm (BM, MC) VALUES (?, ?)");
            // The counter runs on through both lists: income has 001 to 005, expenses 006 to 020.
            int n = 0;
            for (const char* x : kIncome) st.text(pad(++n, 3)).text(x).run();
            for (const char* x : kExpense) st.text(pad(++n, 3)).text(x).run();
        }

        // Orders and their lines, day by day in number order.
        {
            Stmt head(h, "INSERT INTO xsd_zb (ID, KHBM, KHMC, YG, RQ, SJ, QXRQ, QXSJ, SL, ZCB, ZJE, SS, WF, ML, SH, QX, BZ) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            Stmt line(h, "INSERT INTO xsd_mx (ID, BM, MC, JJ, DJ, SL, JE, CBE, ML, BZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            const std::vector<int> counts = perDay(r, sum.firstDay, days, nOrders);
            std::int64_t linesLeft = nLines, ordersLeft = nOrders;
            QList<LineAmounts> amounts;
            for (int d = 0; d < days; ++d) {
                const QDate day = sum.firstDay.addDays(d);
                const std::string key = dayKey(day), date = isoDate(day);
                const std::string pickup = isoDate(day.addDays(7));
                const int age = int(day.daysTo(sum.lastDay));
                // ordersLeft drops only after the body, so inside it the current order is still
                // counted.
                for (int n = 1; n <= counts[size_t(d)]; ++n, --ordersLeft) {
                    const std::string id = key + pad(n, 5);
                    const bool walkIn = r.chance(0.35);
                    // Pointing into the vector is fine because customers no longer grows. A null
                    // pointer stands for the walk-in customer, who gets code 999, a fresh random
                    // name and price level 0.
                    const Customer* c = walkIn ? nullptr : &customers[size_t(r.next() % customers.size())];
                    const QString level = c ? c->level : QStringLiteral("0");
                    const int priceLevel = level.toInt();
                    // Exactly nLines in all: 1 to 9 lines, five on average.
                    const std::int64_t least = std::max<std::int64_t>(1, linesLeft - 9 * (ordersLeft - 1));
                    // The two limits keep the rest solvable: at least one and at most nine lines
                    // for each later order. With 12 lines and 2 orders left the limits are 3 and
                    // 9; a draw of 1 becomes 3, and the last order must then take exactly 9. This
                    // also keeps least <= most, which std::clamp requires.
                    const std::int64_t most = std::min<std::int64_t>(9, linesLeft - (ordersLeft - 1));
                    const int nl = int(std::clamp<std::int64_t>(r.range(1, 9), least, most));
                    linesLeft -= nl;
                    amounts.clear();
                    for (int k = 0; k < nl; ++k) {
                        const Item& it = items[size_t(r.skewed(int(items.size())))];
                        const int q = r.chance(0.6) ? 1 : r.range(2, 12);
                        const LineAmounts l = *OrderPricing::computeLine(it.prices[size_t(priceLevel)], Decimal(q), it.cost);
                        amounts << l;
                        line.text(id).text(it.code).text(it.name).decimal(l.cost).decimal(l.price).decimal(l.quantity)
                            .decimal(l.amount).decimal(l.costAmount).decimal(l.margin).text(r.chance(0.05) ? "加洗" : "").run();
                    }
                    // The header needs the sums of its lines, so it is written after them.
                    OrderTotals t = OrderPricing::totals(amounts);
                    // About one order in eight has only 30 to 90 % of the amount received, in a
                    // rounded sum: 200 at 0.45 gives 90. The outstanding amount must be computed
                    // after this change.
                    if (r.chance(0.12)) t.received = (t.amountDue * Decimal::fromUnits(r.range(3000, 9000))).rounded(0);
                    t.outstanding = OrderPricing::outstanding(t.amountDue, t.received);
                    // Older orders are more likely to be settled. The flag is drawn on its own,
                    // not derived from the outstanding amount. An order can only be picked up when
                    // paid, and for an unpaid one the second draw does not happen at all.
                    const bool paid = age > 30 ? r.chance(0.97) : r.chance(0.6);
                    const bool picked = paid && (age > 14 ? r.chance(0.96) : r.chance(0.3));
                    head.text(id).text(c ? c->code : std::string("999")).text(c ? c->name : chineseName(r))
                        .text(photographers[r.next() % photographers.size()]).text(date)
                        .text(clock(r.range(9 * 3600, 20 * 3600))).text(pickup).text(kPickupTimes[r.next() % std::size(kPickupTimes)])
                        .decimal(t.quantity).decimal(t.cost).decimal(t.amountDue).decimal(t.received).decimal(t.outstanding)
                        .decimal(t.margin).text(paid ? "T" : "F").text(picked ? "T" : "F")
                        .text(kOrderNotes[r.next() % std::size(kOrderNotes)]).run();
                }
            }
            sum.orders = nOrders;
            sum.lines = nLines;
        }

        // Income (positive) and expense (negative) vouchers.
        {
            Stmt st(h, "INSERT INTO zcd_zb (ID, XM, RQ, JE, BZ) VALUES (?, ?, ?, ?, ?)");
            const std::vector<int> counts = perDay(r, sum.firstDay, days, nVouchers);
            for (int d = 0; d < days; ++d) {
                const QDate day = sum.firstDay.addDays(d);
                const std::string key = dayKey(day), date = isoDate(day);
                for (int n = 1; n <= counts[size_t(d)]; ++n) {
                    const bool income = r.chance(0.25);
                    // The sign of the amount below must agree with the list chosen here, as
                    // expenses are stored negative.
                    const char* item = income ? kIncome[r.next() % std::size(kIncome)] : kExpense[r.next() % std::size(kExpense)];
                    const Decimal je = Decimal::fromUnits(std::int64_t(r.range(500, 800000)) * 100);  // 5.00 … 8000.00
                    st.text(key + pad(n, 5)).text(item).text(date).decimal(income ? je : -je).text(r.chance(0.3) ? "现金" : "").run();
                }
            }
            sum.vouchers = nVouchers;
        }

        // Attendance events: one flag and its time per row.
        {
            Stmt st(h, "INSERT INTO yg_qd (YG, RQ, Z_SB, Z_SBSJ, C_SB, C_SBSJ, Z_XB, Z_XBSJ, C_XB, C_XBSJ, WC, WCSJ, FH, FHSJ) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            const std::vector<int> counts = perDay(r, sum.firstDay, days, nAttendance);
            // The earliest time for each flag, in the order of the column pairs in the INSERT; the
            // event falls within the hour that follows.
            const int starts[6] = {8 * 3600, 9 * 3600, 18 * 3600, 15 * 3600, 11 * 3600, 13 * 3600};
            for (int d = 0; d < days; ++d) {
                const std::string date = isoDate(sum.firstDay.addDays(d));
                for (int n = 0; n < counts[size_t(d)]; ++n) {
                    const double u = r.unit();
                    // The shares are 40, 10, 38, 4, 4 and 4 %. A draw of 0.45 gives kind 1, which
                    // sets C_SB with a time from 09:00:00 to 09:59:59.
                    const int kind = u < 0.4 ? 0 : u < 0.5 ? 1 : u < 0.88 ? 2 : u < 0.92 ? 3 : u < 0.96 ? 4 : 5;
                    // Starts at index 2, so the two logins of the new database get no attendance
                    // rows.
                    st.text(staff[size_t(r.range(2, int(staff.size()) - 1))]).text(date);
                    for (int k = 0; k < 6; ++k) {
                        if (k == kind) st.integer(1).text(clock(starts[k] + r.range(0, 3599)));
                        else st.integer(0).null();
                    }
                    st.run();
                }
            }
            sum.attendance = nAttendance;
        }
        // Stands inside the try block so that a failing commit is rolled back too.
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
    // Gathers the planner's statistics once all rows are there; run earlier, they would describe
    // nearly empty tables.
    sqlite3_exec(h, "ANALYZE", nullptr, nullptr, nullptr);
    // Closed before the clock is read, so the reported seconds include the closing.
    db.close();
    sum.seconds = double(timer.elapsed()) / 1000.0;
    return sum;
}
