#include "fuzz_entries.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <variant>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <unistd.h>

#include "core/ai/classification.h"
#include "core/ai/clients.h"
#include "core/ai/http.h"
#include "core/ai/kamoku_append.h"
#include "core/ai/key_file.h"
#include "core/ai/local_ai.h"
#include "core/datasets/csv_import.h"
#include "core/datasets/layouts.h"
#include "core/datasets/project_file.h"
#include "core/dates/row_dates.h"
#include "core/export/kessan.h"
#include "core/export/months.h"
#include "core/export/summary.h"
#include "core/report.h"
#include "core/rules/classify.h"
#include "core/rules/kamoku_file.h"
#include "core/rules/kamoku_symbols.h"
#include "core/rules/kessan_file.h"
#include "core/rules/keyword_files.h"
#include "core/rules/types.h"
#include "core/text/csv_writer.h"
#include "core/text/number.h"
#include "core/text/unicode.h"

namespace torvane::fuzz {

namespace {

void require(bool condition, const char* promise) {
    if (!condition) {
        throw std::logic_error(std::string("broken promise: ") + promise);
    }
}

// A statement as the import reads it, then the shop name and amounts of each row as the table
// and the summary read them.
void csv_import(std::string_view bytes) {
    std::optional<ImportedTable> table;
    try {
        table = import_csv_bytes(bytes);
    } catch (const ReadError&) {
        return;
    }
    if (!table) {
        return;
    }
    const auto& encodings = IMPORT_ENCODINGS;
    require(std::find(encodings.begin(), encodings.end(), table->encoding) != encodings.end(),
            "the encoding is one of those tried");
    require(table->hash.size() == 32, "the fingerprint is an MD5 in hex");
    for (const RowView row : table->data) {
        const std::string shop = get_shop_name_from_row(row, table->headers, SHOP_KEYWORDS_DEFAULT);
        require(is_valid_utf8(shop), "a shop name is UTF-8");
        for (std::string_view cell : row) {
            get_numeric_value(cell);
        }
    }
}

// The rule file: the reader takes only UTF-8 (the loader refuses anything else first). Every
// pattern that has a matching form classifies to an account of the file.
void kamoku_text(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) {
        return;
    }
    const KamokuData data = parse_kamoku_text(bytes);
    const Classifier classifier(data);
    std::size_t checked = 0;
    for (const auto& [account, patterns] : data) {
        for (const std::string& pattern : patterns) {
            require(!trim(pattern).empty(), "no empty pattern is kept");
            if (++checked > 64 || matching_form(pattern).empty()) {
                continue;
            }
            const std::string& found = classifier.classify(pattern);
            require(data.contains(found), "a pattern classifies to an account of the file");
            require(found == classify_shop(pattern, data), "both classifiers agree");
        }
    }
}

void kamoku_symbols(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) {
        return;
    }
    const KamokuSymbols parsed = parse_kamoku_symbols_text(bytes);
    for (const auto& [account, symbol] : parsed.symbols) {
        require(is_valid_utf8(format_kamoku_with_symbol(account, parsed.symbols)),
                "the display text is UTF-8");
    }
    for (const auto& [account, group] : parsed.types) {
        require(parsed.symbols.contains(account), "a grouped account has a symbol entry");
        is_income_kamoku(account, parsed.types);
    }
}

// Both keyword files read the same way: trimmed lines, no empty and no comment line.
void keyword_files(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) {
        return;
    }
    auto check = [](const std::vector<std::string>& keywords) {
        for (const std::string& keyword : keywords) {
            require(!keyword.empty() && keyword == trim(keyword), "a keyword is trimmed text");
            require(!starts_with(keyword, "#"), "no comment line is a keyword");
        }
    };
    check(parse_shop_keywords_text(bytes));
    const TotallingSections sections = parse_totalling_text(bytes);
    check(sections.payment);
    check(sections.income);
    // The layout table has the same line rules; what it keeps is usable.
    const LayoutTable layouts = parse_layout_text(bytes);
    for (const Layout& layout : layouts.layouts) {
        require(!layout.header.empty(), "a kept layout has a header");
        require(!layout.out.empty() || !layout.in.empty(), "a kept layout has money columns");
        require(!layout.headerless || !layout.shapes.empty(), "a header-less layout has a shape");
    }
    const AmountCell amount = read_amount_cell(bytes);
    require(amount.kind != AmountCell::Kind::Number || std::isfinite(amount.value),
            "an amount read is finite");
}

void key_file(std::string_view bytes) {
    ApiKeys keys;
    try {
        apply_key_text(bytes, "key.txt", keys);
    } catch (const std::runtime_error&) {
        // An undecodable line; the keys before it stay set, checked below all the same.
    }
    require(keys.openai == trim(keys.openai) && keys.gemini == trim(keys.gemini),
            "keys are trimmed");
}

// The model's answer text: the JSON found in it, its values as the review dialog shows them and
// the refusal check before a pair is written.
void ai_answer(std::string_view bytes) {
    Classifications answer;
    try {
        answer = classifications_from_reply(bytes);
    } catch (const CommandError&) {
        return;
    }
    for (const auto& [shop, value] : answer) {
        require(is_valid_utf8(shop), "a shop name from the answer is UTF-8");
        classification_value_text(value);
        pair_refusal_reason(shop, value);
    }
}

// A service's reply body, handed over by an in-memory transport.
class FixedReply : public HttpTransport {
  public:
    explicit FixedReply(std::string_view body) : body_(body) {}
    HttpReply post(const std::string&, const HttpHeaders&, const std::string&,
                   const CancelToken*) override {
        return {200, "OK", body_};
    }

  private:
    std::string body_;
};

// Both clients' reply parsing. A failure text never shows the key, even when the reply echoes it.
void client_reply(std::string_view bytes) {
    const std::string key = "fuzz-secret-key-0123";
    const ApiKeys keys{key, key};
    FixedReply transport(bytes);
    for (const char* model : {"gemini-fuzz", "gpt-fuzz"}) {
        try {
            call_model(model, "prompt", keys, transport, {"http://fake", "http://fake"});
        } catch (const CommandError& e) {
            require(std::string_view(e.what()).find(key) == std::string_view::npos,
                    "a failure text never holds the key");
        }
    }
}

// libcurl's own reading of a URL, without the rule's code: its scheme in lower case and its host
// without brackets; nullopt when libcurl cannot read it.
struct CurlReading {
    std::string scheme;
    std::string host;
};
std::optional<CurlReading> curl_reading(const std::string& url) {
    struct Free {
        void operator()(CURLU* u) const { curl_url_cleanup(u); }
    };
    std::unique_ptr<CURLU, Free> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    CurlReading reading;
    for (auto [part, into] :
         {std::pair{CURLUPART_SCHEME, &reading.scheme}, std::pair{CURLUPART_HOST, &reading.host}}) {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), part, &text, 0) != CURLUE_OK || text == nullptr) {
            return std::nullopt;
        }
        *into = text;
        curl_free(text);
    }
    for (char& c : reading.scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (reading.host.size() >= 2 && reading.host.front() == '[' && reading.host.back() == ']') {
        reading.host = reading.host.substr(1, reading.host.size() - 2);
    }
    return reading;
}

// Whether plain http:// may go to the host, judged on libcurl's reading with the C library's
// strict address parsers: a loopback or private IPv4 address, ::1 or fc00::/7, or localhost.
bool plain_http_may_reach(const std::string& host) {
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        const auto a = reinterpret_cast<const unsigned char*>(&v4.s_addr);
        return a[0] == 127 || a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) ||
               (a[0] == 192 && a[1] == 168);
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        static const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
        return std::equal(std::begin(v6.s6_addr), std::end(v6.s6_addr),
                          std::begin(loopback.s6_addr)) ||
               (v6.s6_addr[0] & 0xFE) == 0xFC;
    }
    std::string lower = host;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower == "localhost";
}

// The address rule of the local endpoint against libcurl's own parse: a URL the rule accepts is
// one libcurl reads, holds no control character, query or fragment, and sends its request (the
// base with "/chat/completions") to the host the confirmation shows; plain http:// only to this
// machine or a private network.
void check_local_ai_url(const std::string& url) {
    if (local_ai_url_error(url)) {
        return;
    }
    for (char c : url) {
        require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                "an accepted URL holds no control character");
    }
    require(url.find_first_of("?#") == std::string::npos,
            "an accepted URL has no query or fragment");
    const std::optional<CurlReading> base = curl_reading(url);
    require(base.has_value(), "libcurl reads an accepted URL");
    const std::optional<CurlReading> sent = curl_reading(local_chat_completions_url(url));
    require(sent.has_value(), "libcurl reads the request URL");
    require(sent->scheme == base->scheme && sent->host == base->host,
            "the request goes to the host of the base URL");
    require(url_host(url) == base->host, "the host shown is the host libcurl reads");
    require(base->scheme == "http" || base->scheme == "https", "the scheme is http or https");
    if (base->scheme == "http") {
        require(plain_http_may_reach(base->host),
                "plain http goes only to this machine or a private network");
    }
}

void local_ai_url(std::string_view bytes) {
    check_local_ai_url(std::string(bytes));
}

// ai.txt: values trimmed and on one line; accepted settings hold no control character in the key
// and follow the address rule.
void ai_file(std::string_view bytes) {
    LocalAiSettings settings;
    try {
        apply_local_ai_text(bytes, "ai.txt", settings);
    } catch (const std::runtime_error&) {
        // An undecodable line; the values before it stay set, checked below all the same.
    }
    for (const std::string* value : {&settings.url, &settings.model, &settings.key}) {
        require(*value == trim(*value), "values are trimmed");
        require(value->find_first_of("\r\n") == std::string::npos, "a value is one line");
    }
    AiEndpoints endpoints;
    endpoints.local = settings;
    require(is_valid_utf8(local_model_entry(settings)), "the selector's entry is UTF-8");
    send_destination(LOCAL_MODEL, endpoints);
    if (local_ai_settings_error(settings)) {
        return;
    }
    require(!holds_control_character(settings.key), "an accepted key holds no control character");
    check_local_ai_url(settings.url);
}

void decimal(std::string_view bytes) {
    const std::optional<double> value = parse_decimal(bytes);
    if (value && std::isfinite(*value)) {
        format_amount(*value);
    }
    const double amount = get_numeric_value(bytes);
    if (std::isfinite(amount)) {
        format_amount(amount);
    }
}

bool same_datasets(const DatasetMap& a, const DatasetMap& b) {
    if (a.keys() != b.keys()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Dataset& x = a.entry(i).second;
        const Dataset& y = b.entry(i).second;
        if (x.headers != y.headers || x.data.size() != y.data.size() || x.created != y.created ||
            x.hash != y.hash || x.has_created != y.has_created || x.has_hash != y.has_hash ||
            x.extra_members != y.extra_members) {
            return false;
        }
        for (std::size_t r = 0; r < x.data.size(); ++r) {
            if (!(x.data[r] == y.data[r])) {
                return false;
            }
        }
    }
    return true;
}

// The file the project harness writes each input to: one per process, removed at its end.
class ScratchFile {
  public:
    ScratchFile()
        : path_(std::filesystem::temp_directory_path() /
                ("torvane-fuzz-project-" + std::to_string(::getpid()) + ".quillmar")) {}
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::filesystem::path& holding(std::string_view bytes) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        require(!out.fail(), "the scratch file is written");
        return path_;
    }

  private:
    std::filesystem::path path_;
};

std::optional<DatasetMap> refused_or_read(const std::function<DatasetMap()>& read) {
    try {
        return read();
    } catch (const ProjectError&) {
        return std::nullopt;
    }
}

// The project file, read from the bytes and from a file (in its real pieces and in small ones,
// so that piece boundaries fall inside names, escapes and multi-byte characters): all three
// accept or refuse alike and read the same datasets; what is accepted, written back, reads again
// as the same datasets.
void project_file(std::string_view bytes) {
    static const ScratchFile scratch;
    const std::optional<DatasetMap> parsed = refused_or_read([&] { return parse_project(bytes); });
    const std::filesystem::path& path = scratch.holding(bytes);
    const std::size_t small_piece = 4 + bytes.size() % 29;
    for (std::size_t piece : {PROJECT_READ_PIECE, small_piece}) {
        const std::optional<DatasetMap> loaded =
            refused_or_read([&] { return load_project_file(path, piece); });
        require(loaded.has_value() == parsed.has_value(),
                "the file and its bytes are accepted or refused alike");
        require(!loaded || same_datasets(*loaded, *parsed), "the file reads as its bytes do");
    }
    if (!parsed) {
        return;
    }
    const std::string written = project_json(*parsed, "2025-01-06T09:30:00.654321");
    const std::optional<DatasetMap> reread =
        refused_or_read([&] { return parse_project(written); });
    require(reread.has_value(), "a written project reads again");
    require(same_datasets(*reread, *parsed), "a written project reads as the same datasets");
}

// The summary part of a kessan_text input: one account a line, "account,expense,income[,group]"
// with the group expense (the default), income or excluded. An income account's payments are its
// income, so its expense is 0, as the summary makes it; an account named twice adds its amounts
// and takes its last group. Lines that do not read, or amounts beyond a trillion, are passed
// over.
void read_summary_part(std::string_view text, Summary& summary, Rules& rules) {
    for_each_line(text, [&](std::string_view line) {
        std::vector<std::string_view> cells;
        for (std::size_t start = 0;;) {
            const std::size_t comma = line.find(',', start);
            cells.push_back(line.substr(start, comma - start));
            if (comma == std::string_view::npos) {
                break;
            }
            start = comma + 1;
        }
        if (cells.size() < 3 || cells.size() > 4 || cells[0].empty()) {
            return;
        }
        const std::optional<double> expense = parse_decimal(cells[1]);
        const std::optional<double> income = parse_decimal(cells[2]);
        constexpr double LIMIT = 1e12;
        if (!expense || !income || !(std::fabs(*expense) <= LIMIT) ||
            !(std::fabs(*income) <= LIMIT)) {
            return;
        }
        const std::string account(cells[0]);
        const std::string group = cells.size() == 4 ? std::string(cells[3]) : "expense";
        rules.types.set(account, group == "income" || group == "excluded" ? group : "expense");
        AccountTotals& totals = summary.totals[account];
        totals.expense += *expense;
        totals.income += *income;
    });
    // An account named again with another group takes the last: an income account's expense is 0.
    for (auto& [account, totals] : summary.totals) {
        if (is_income_kamoku(account, rules.types)) {
            totals.expense = 0.0;
        }
    }
}

// kessan.txt, then, after a line "%%", a summary (read_summary_part); without one, every mapped
// account and two unmapped ones get amounts of their own. The file's promises: each usable
// mapping names an account and a line, once per account, with a share of 0 to 100 in hundredths;
// each problem is numbered by its line, in file order. The sheet's, on both forms: each subtotal
// adds its lines, and the form's total with the amounts kept apart (private shares, left out,
// unmapped) adds up to the summary's expense total, so nothing is dropped or counted twice.
void kessan_text(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) {
        return;
    }
    std::string_view text = bytes;
    std::optional<std::string_view> summary_text;
    if (const std::size_t at = bytes.find("\n%%\n"); at != std::string_view::npos) {
        text = bytes.substr(0, at + 1);
        summary_text = bytes.substr(at + 4);
    }
    const KessanFile file = parse_kessan_text(text);
    std::unordered_set<std::string> accounts;
    for (const KessanMapping& m : file.mappings) {
        require(!m.account.empty() && !m.line.empty(), "a mapping names an account and a line");
        require(accounts.insert(m.account).second, "an account is mapped once");
        require(m.share >= 0.0 && m.share <= 100.0, "a share is within 0-100%");
        require(std::nearbyint(m.share * 100.0) / 100.0 == m.share,
                "a share has at most two decimals");
        require(!std::signbit(m.share), "a share is never -0");
    }
    for (std::size_t i = 0; i < file.problems.size(); ++i) {
        const KessanProblem& p = file.problems[i];
        require(starts_with(p.text, std::to_string(p.line_number) + "行目: "),
                "a problem begins with its line number");
        require(i == 0 || file.problems[i - 1].line_number < p.line_number,
                "problems stand in file order");
    }

    Summary summary;
    Rules rules;
    if (summary_text) {
        read_summary_part(*summary_text, summary, rules);
    } else {
        double amount = 1000.0;
        for (const KessanMapping& m : file.mappings) {
            summary.totals[m.account] = {amount, amount / 8.0};
            amount += 1234.5;
        }
        summary.totals["謎の科目"] = {321.0, 0.0};
        summary.totals[UNCLASSIFIED] = {77.0, 5.0};
    }
    double expense_total = 0.0;
    double scale = 1.0;
    for (const auto& [account, totals] : summary.totals) {
        const std::string* group = rules.types.find(account);
        if (group == nullptr || *group == "expense") {
            expense_total += totals.expense;
            scale += std::fabs(totals.expense);
        }
    }
    for (KessanForm form : {KessanForm::Aoiro, KessanForm::Shushi}) {
        const KessanSheet sheet = kessan_sheet(summary, rules, file, form);
        const std::vector<FormLine>& lines = form_lines(form);
        require(sheet.lines.size() == lines.size(), "one amount per form line");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == FormLine::Kind::Subtotal) {
                double sum = 0.0;
                for (std::size_t added : lines[i].adds) {
                    sum += sheet.lines[added].amount;
                }
                require(sheet.lines[i].amount == sum, "a subtotal adds its lines");
            }
        }
        double placed = sheet.lines.back().amount;
        for (const KessanApart& apart : sheet.apart) {
            if (!is_income_kamoku(apart.account, rules.types)) {
                placed += apart.amount;
            }
        }
        require(std::fabs(placed - expense_total) <= 1e-9 * scale,
                "the form's total and the amounts apart add up to the expense total");
        CsvStringWriter csv;
        write_kessan(sheet, csv);
    }
}

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && (year == 0 || is_leap(year)) ? 29 : DAYS[month - 1];
}

// A date as plainly written: 2026/01/05, 2026/01 (no day) or 01/05 (no year).
std::string plain_date_text(const CellDate& date) {
    char text[32];
    if (date.year == 0) {
        std::snprintf(text, sizeof text, "%02d/%02d", date.month, date.day);
    } else if (date.day == 0) {
        std::snprintf(text, sizeof text, "%04d/%02d", date.year, date.month);
    } else {
        std::snprintf(text, sizeof text, "%04d/%02d/%02d", date.year, date.month, date.day);
    }
    return text;
}

void check_row_dates(const Dataset& dataset, std::string_view name) {
    std::vector<std::uint32_t> implausible;
    const std::vector<PackedDate> dates =
        row_dates(dataset, name, DATE_KEYWORDS_DEFAULT, &implausible);
    require(dates.size() == dataset.data.size(), "every row has its date");
    for (PackedDate date : dates) {
        if (date == UNKNOWN_DATE) {
            continue;
        }
        const int year = date / 10000;
        const int month = date / 100 % 100;
        const int day = date % 100;
        require(plausible_year(year), "a row's year is plausible");
        require(month >= 1 && month <= 12 && day <= days_in(year, month),
                "a row's date is a day of the calendar");
    }
    require(std::is_sorted(implausible.begin(), implausible.end()) &&
                std::adjacent_find(implausible.begin(), implausible.end()) == implausible.end(),
            "the rows set aside are listed once, in order");
    for (std::uint32_t r : implausible) {
        require(r < dates.size() && dates[r] == UNKNOWN_DATE, "a row set aside has no date");
    }
}

// The date reader. The input's first line names a dataset, its second is the time of its import
// and each further line a date cell (cut at commas, also the year, month and day cells of a date
// split over three columns). A date read is a day (or month) of the calendar that reads back the
// same when written plainly; every row's date is unknown or a plausible day; the month grid of
// the rows spans the plausible months only, whatever the dates and the import time say. The
// program hands the reader UTF-8 only (statements are decoded, names made UTF-8).
void dates(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) {
        return;
    }
    std::vector<std::string> lines = split_lines(bytes);
    if (lines.size() > 256) {
        lines.resize(256);
    }
    for (const std::string& line : lines) {
        const std::optional<CellDate> date = parse_date_cell(line);
        if (!date) {
            continue;
        }
        require(date->month >= 1 && date->month <= 12, "a month is 1 to 12");
        require(date->year >= 0 && date->year <= 9999 && date->day >= 0 &&
                    date->day <= days_in(date->year, date->month),
                "a date is a day of the calendar");
        require(date->year != 0 || date->day != 0, "a month alone has its year");
        require(parse_date_cell(plain_date_text(*date)) == date, "a date reads back the same");
    }
    const std::string name = lines.empty() ? "" : lines[0];
    const std::string created = lines.size() < 2 ? "" : lines[1];
    year_hints(name, created);
    std::vector<Row> single;
    std::vector<Row> split;
    for (std::size_t i = std::min<std::size_t>(2, lines.size()); i < lines.size(); ++i) {
        single.push_back({lines[i], "1"});
        Row parts;
        std::size_t start = 0;
        for (int part = 0; part < 3; ++part) {
            const std::size_t comma = lines[i].find(',', start);
            parts.push_back(lines[i].substr(start, comma - start));
            start = comma == std::string::npos ? lines[i].size() : comma + 1;
        }
        parts.emplace_back("1");
        split.push_back(std::move(parts));
    }
    const Dataset by_day{{"利用日", "利用金額"}, RowStore(single), created, ""};
    const Dataset by_parts{
        {"操作日(年)", "操作日(月)", "操作日(日)", "金額"}, RowStore(split), created, ""};
    check_row_dates(by_day, name);
    check_row_dates(by_parts, name);

    const Rules rules;
    const Classifier classifier(rules.kamoku_data);
    auto totals = year_totals({{name, &by_day}, {name, &by_parts}}, rules, classifier,
                              &DATE_KEYWORDS_DEFAULT);
    const YearTotals* grid = std::get_if<YearTotals>(&totals);
    require(grid != nullptr, "both datasets have an amount column");
    constexpr std::size_t MOST_MONTHS = (LATEST_YEAR - EARLIEST_YEAR + 1) * 12;
    require(grid->months.size() <= MOST_MONTHS, "the grid is no wider than the plausible years");
    for (int month : grid->months) {
        require(plausible_year(month / 100) && month % 100 >= 1 && month % 100 <= 12,
                "a month of the grid is plausible");
    }
}

// The first header, from the left, that holds a non-empty keyword, by a plain search.
std::optional<std::size_t> first_holding(const Row& headers,
                                         const std::vector<std::string>& keywords) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        for (const std::string& keyword : keywords) {
            if (!keyword.empty() && headers[i].find(keyword) != std::string::npos) {
                return i;
            }
        }
    }
    return std::nullopt;
}

void check_date_columns(const Row& headers, const std::vector<std::string>& keywords) {
    const DateColumns found = find_date_columns(headers, keywords);
    const std::optional<std::size_t> first = first_holding(headers, keywords);
    require((found.kind == DateColumns::Kind::None) == !first,
            "a date column is found when a header holds a keyword");
    if (found.kind == DateColumns::Kind::Single) {
        require(found.date == *first, "the date column is the first header holding a keyword");
    } else if (found.kind == DateColumns::Kind::Split) {
        require(found.year < headers.size() && found.month < headers.size() &&
                    (!found.day || *found.day < headers.size()),
                "the parts of a split date are columns of the header");
        require(*first == found.year || *first == found.month || *first == found.day,
                "a split date holds the first header holding a keyword");
    }
}

// date_keywords.txt and a header row: the input up to its first NUL is the file, the rest the
// header's cells, cut at tabs and line ends. The keywords read are trimmed content lines; the
// date column found is the one a plain search of every keyword in every header finds, both for
// the keywords read and for the file's raw lines.
void date_keywords(std::string_view bytes) {
    const std::size_t nul = bytes.find('\0');
    const std::string_view file = bytes.substr(0, nul);
    const std::string_view cells = nul == std::string_view::npos ? "" : bytes.substr(nul + 1);
    Row headers;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= cells.size() && headers.size() < 512; ++i) {
        if (i == cells.size() || cells[i] == '\t' || cells[i] == '\n' || cells[i] == '\r') {
            headers.emplace_back(cells.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<std::string> raw = split_lines(file);
    if (raw.size() > 512) {
        raw.resize(512);
    }
    check_date_columns(headers, raw);
    if (!is_valid_utf8(file)) {
        return;  // the loader refuses such a file and keeps the built-in keywords
    }
    std::vector<std::string> keywords = parse_shop_keywords_text(file);
    for (const std::string& keyword : keywords) {
        require(!keyword.empty() && keyword == trim(keyword) && !starts_with(keyword, "#"),
                "a date keyword is trimmed content");
    }
    if (keywords.size() > 512) {
        keywords.resize(512);
    }
    check_date_columns(headers, keywords.empty() ? DATE_KEYWORDS_DEFAULT : keywords);
}

}  // namespace

const std::vector<FuzzEntry>& fuzz_entries() {
    static const std::vector<FuzzEntry> entries = {
        {"csv_import", csv_import},
        {"kamoku_text", kamoku_text},
        {"kamoku_symbols", kamoku_symbols},
        {"keyword_files", keyword_files},
        {"key_file", key_file},
        {"ai_answer", ai_answer},
        {"client_reply", client_reply},
        {"decimal", decimal},
        {"ai_file", ai_file},
        {"local_ai_url", local_ai_url},
        {"project_file", project_file},
        {"kessan_text", kessan_text},
        {"dates", dates},
        {"date_keywords", date_keywords},
    };
    return entries;
}

const FuzzEntry& fuzz_entry(std::string_view name) {
    for (const FuzzEntry& entry : fuzz_entries()) {
        if (entry.name == name) {
            return entry;
        }
    }
    throw std::invalid_argument("no fuzz entry named " + std::string(name));
}

}  // namespace torvane::fuzz
